#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "foundation/observer_storage.h"

// Counts what goes through the general allocator, to show that an ordinary notification does not.
namespace {
std::atomic<std::size_t> allocations{0};
}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t>(alignment);
    if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

namespace {

class IObserver {
public:
    virtual ~IObserver() = default;
    virtual void onChanged(int value) = 0;
};

class Observer : public IObserver {
public:
    void onChanged(int value) override { benchmark::DoNotOptimize(m_sum += value); }

private:
    long m_sum = 0;
};

void BM_Notify(benchmark::State& state)
{
    Utilities::MethodObserverComposer<IObserver> storage;
    std::vector<std::shared_ptr<Observer>> observers;
    for (int i = 0; i < state.range(0); ++i) {
        observers.push_back(std::make_shared<Observer>());
        storage.attach(observers.back());
    }
    const auto before = allocations.load();
    for (auto _ : state) {
        storage.invoke(&IObserver::onChanged, 1);
    }
    state.counters["allocations_per_notify"] =
        benchmark::Counter(static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}
// 4096 bytes hold 256 weak references: the last size spills over to the heap.
BENCHMARK(BM_Notify)->Arg(1)->Arg(8)->Arg(64)->Arg(256)->Arg(1024);

} // namespace
