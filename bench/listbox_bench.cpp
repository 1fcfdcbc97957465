// Time per row of a list box that is filled with a million rows (the vertex
// list of a large mesh), until the window has drawn them. Needs a display:
//   xvfb-run -a build/bench/listbox_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/gui/Listbox.h"
#include "framework/gui/Window.h"
#include "platform/objc/AutoreleasePool.h"

namespace {

using framework::Listbox;
using framework::New;
using framework::Window;

constexpr size_t kRows = 1'000'000;

// Rows as the conversion makes them: three coordinates joined by semicolons.
const std::vector<framework::String>& Rows() {
    static const std::vector<framework::String> rows = [] {
        std::vector<framework::String> out;
        out.reserve(kRows);
        for (size_t i = 0; i < kRows; ++i) {
            out.emplace_back(std::to_string(i % 1000) + ".125000;-" + std::to_string(i % 997) + ".500000;0.000000");
        }
        return out;
    }();
    return rows;
}

void FillAMillionRows(benchmark::State& state) {
    platform::objc::AutoreleasePool pool;
    framework::WindowSettings settings;
    settings.Width = 320;
    settings.Height = 330;
    const auto window = New<Window>(settings);
    const auto list = window->AddControl<Listbox>("List");
    list->SetBounds(20, 70, 280, 100);
    window->Show();
    const auto& rows = Rows();
    for (auto _ : state) {
        list->DeleteAllRows();
        for (const auto& row : rows) list->AddRow(row);
        window->Refresh();  // the table takes the rows and draws the first page
    }
    state.counters["per_row"] =
        benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRows));
    window->Close();
}
BENCHMARK(FillAMillionRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
