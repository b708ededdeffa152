#pragma once

#include <QStringList>
#include <functional>

// A quorl-bench command. Each command prints its counters and, last, its measured figure as
// `seconds=<float>`. Commands register themselves from their own source file:
//   static const BenchCommand command("scan", "DIR", [](const QStringList &args) { ...; return 0; });
struct BenchCommand {
    using Run = std::function<int(const QStringList &args)>;
    BenchCommand(const char *name, const char *usage, Run run);
};

// Prints `seconds=<float>` with enough digits to read.
void printSeconds(double seconds);
