// Cost of one asset request: resolution, brotli decompression and, for the entry
// document, completing the security policy.
#include <benchmark/benchmark.h>

#include "core/app/app_context.h"
#include "core/page/asset_server.h"

namespace {

const noctavo::AppContext& context() {
    static const noctavo::AppContext c = noctavo::build_context(noctavo::embedded_page());
    return c;
}

void BM_ServeEntryDocument(benchmark::State& state) {
    for (auto _ : state) {
        auto r = noctavo::serve_asset(context(), "/");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ServeEntryDocument);

// The whole page load: every file of the table once.
void BM_ServeWholePage(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& [key, data] : context().page.assets) {
            auto r = noctavo::serve_asset(context(), key);
            bytes += r.ok() ? r->body.size() : 0;
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ServeWholePage);

void BM_BuildContext(benchmark::State& state) {
    for (auto _ : state) {
        auto c = noctavo::build_context(noctavo::embedded_page());
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_BuildContext);

}  // namespace
