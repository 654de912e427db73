#include "BenchWindow.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep freed memory in the process. Otherwise every load of 100,000 entries first faults in
    // hundreds of megabytes afresh, and on a virtual machine those page faults cost more than the
    // loading itself and vary from run to run; the cases compare the work, not the kernel's.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The record store's data sources are Qt objects and the main window is measured offscreen.
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    BenchWindow::closeSharedWindows();
    benchmark::Shutdown();
    return 0;
}
