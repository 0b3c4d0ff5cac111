// Writes of the main window's status model from a worker while the window shows: the cost of one write and how
// many window updates the writes caused (at most one per event-loop turn).
#include "Brief.h"
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "services/views/MainStatus.h"
#include "ui/main/HomeForm.h"
#include "ui/main/ModelFollower.h"

namespace {

THomeForm* g_form = nullptr;

void MainStatusWritesFromAWorker(benchmark::State& state)
{
    constexpr int Writes = 100000;
    for (auto _ : state) {
        const auto updatesBefore = g_form->statusFollower().updates();
        std::chrono::nanoseconds spent{};
        std::atomic<bool> done{false};
        std::thread worker([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < Writes; ++i)
                MainStatus.write([i](MainStatusTexts& status) { status.panels[7] = QString::number(i); });
            spent = std::chrono::steady_clock::now() - start;
            done = true;
        });
        // The GUI thread keeps turning its loop while the worker writes.
        int turns = 0;
        while (!done) {
            QCoreApplication::processEvents();
            ++turns;
        }
        worker.join();
        QCoreApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
        state.counters["ns_per_write"] = double(spent.count()) / Writes;
        state.counters["window_updates"] = double(g_form->statusFollower().updates() - updatesBefore);
        state.counters["loop_turns"] = turns;
    }
}
BENCHMARK(MainStatusWritesFromAWorker)->UseManualTime()->Iterations(korvexbench::iterations(3))->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[])
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    THomeForm form;
    form.show();
    g_form = &form;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
