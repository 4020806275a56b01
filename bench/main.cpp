/*
 * Runs the selected Google Benchmark cases inside a QCoreApplication, after pinning the local time
 * zone.
 */
#include "common/LocalTimeZone.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    ovhl7::pinLocalTimeZone(); // as the program does
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
