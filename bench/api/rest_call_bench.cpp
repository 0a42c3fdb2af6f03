// One REST call over loopback: name resolution, TCP connect, TLS 1.2 handshake, the request, the
// answer's decoding and the TLS shutdown, as every call of the REST client does.

#include "core/api/http_client.h"
#include "test_support/https_server.h"
#include "test_support/pki.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace calls;
using namespace calls::api::dozova;
using namespace rudiv::test_support;

void restCallWithHandshake(benchmark::State& state)
{
    spdlog::set_level(spdlog::level::warn); // the client logs every step of every call
    CertificateSpec authoritySpec;
    authoritySpec.commonName = "Bench Authority";
    authoritySpec.isCa = true;
    const auto authority = makeCertificate(authoritySpec);
    CertificateSpec serverSpec;
    serverSpec.commonName = "localhost";
    serverSpec.dnsNames = {"localhost"};
    const auto leaf = makeCertificate(serverSpec, &authority);
    const auto trustFile = std::filesystem::temp_directory_path() / ("rest-bench-ca-" + std::to_string(::getpid()) + ".pem");
    std::ofstream(trustFile) << authority.pem();
    setenv("SSL_CERT_FILE", trustFile.c_str(), 1);

    HttpsTestServer server(makeServerContext(leaf, {}), [](const HttpsRequest&) {
        HttpsAnswer answer;
        answer.body = R"({"serverTime":1700000000000})";
        return answer;
    });
    RestAuthConfig auth;
    auth.applicationKey = "app";
    auth.sessionKey = "session";
    auth.httpConfig = HTTPClientBaseConfig("Bench", "1.0", "linux", "6.1", "x86_64", "localhost", std::nullopt, std::nullopt,
                                           server.port(), {true, false}, nullptr);
    const auto client = std::make_shared<HTTPClientImpl>(auth.httpConfig, "bench-device");
    client->runAsync();
    for (auto _ : state) {
        auto future = client->getServerTimeMs(auth);
        benchmark::DoNotOptimize(future.get().serverTime);
    }
    client->stopAsync();
    client->join();
    std::filesystem::remove(trustFile);
}

} // namespace

BENCHMARK(restCallWithHandshake)->Unit(benchmark::kMillisecond)->UseRealTime();
