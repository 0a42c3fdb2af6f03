#include <circles/libyuv/convert.h>
#include <circles/libyuv/scale.h>
#include <circles/logging.h>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using namespace circles;
using namespace circles::main_mem;

std::shared_ptr<MainMemoryPool> quietPool()
{
    static const auto pool = [] {
        circles::initLogger({});
        circles::setLogLevel(spdlog::level::off);
        return getDefaultMainMemoryPool();
    }();
    return pool;
}

// A grey 720p frame of the format, in a pooled buffer.
main_mem::Image frame(ContainerType format)
{
    Container c = allocateOfFormat(*quietPool(), format, {1280, 720});
    std::visit(
        [](auto& cc) {
            using C = circles::detail::Plain<decltype(cc)>;
            if constexpr (circles::detail::isPacked<C>)
                std::memset(cc.buffer->data(), 128, cc.buffer->size());
            else if constexpr (circles::detail::isPlanar<C> || circles::detail::isSemiPlanar<C>)
                std::memset(cc.buffers.items()[0]->data(), 128, cc.buffers.items()[0]->size());
        },
        c);
    return main_mem::Image(std::move(c), ImageMeta{});
}

void convertInto(benchmark::State& state, ContainerType from, ContainerType to)
{
    const auto src = frame(from);
    auto dest = frame(to);
    for (auto _ : state)
        benchmark::DoNotOptimize(libyuv::convert(src, dest, false));
    state.SetItemsProcessed(state.iterations());
}

void BM_NV12ToI420_720p(benchmark::State& state) { convertInto(state, ContainerType::NV12, ContainerType::I420); }
BENCHMARK(BM_NV12ToI420_720p);

void BM_I420ToBGRA_720p(benchmark::State& state) { convertInto(state, ContainerType::I420, ContainerType::BGRA8); }
BENCHMARK(BM_I420ToBGRA_720p);

// Detaching a captured 720p YUYV frame: a pool buffer and a copy.
void BM_PooledCopyYUYV_720p(benchmark::State& state)
{
    const auto src = frame(ContainerType::YUYV);
    auto& pool = *quietPool();
    for (auto _ : state) {
        auto copy = allocateContainer(pool, src);
        benchmark::DoNotOptimize(copy.hasValue());
    }
}
BENCHMARK(BM_PooledCopyYUYV_720p);

} // namespace

namespace {

void BM_BoxScale720pTo360p(benchmark::State& state)
{
    const auto src = frame(ContainerType::I420);
    auto dest = allocateOfFormat(*quietPool(), ContainerType::I420, {640, 360});
    for (auto _ : state)
        benchmark::DoNotOptimize(libyuv::scale(src.getContainer(), dest, libyuv::ScaleQuality::Best));
}
BENCHMARK(BM_BoxScale720pTo360p);

} // namespace
