#pragma once

#include <QStringList>
#include <functional>

// A quorl-bench command. Each command prints its counters and, last, its measured figure as
// `seconds=<float>`. Commands register themselves from their own source file:
//   static const BenchCommand command("scan", "DIR", [](const QStringList &args) { ...; return 0; });
// A command that shows a window asks for `Application::widgets`: it then runs under a
// QApplication on the offscreen platform (unless QT_QPA_PLATFORM names another), with HOME and
// the XDG folders in a scratch folder; the rest run under a QCoreApplication.
struct BenchCommand {
    using Run = std::function<int(const QStringList &args)>;
    enum class Application { core, widgets };
    BenchCommand(const char *name, const char *usage, Run run, Application application = Application::core);
};

// Prints `seconds=<float>` with enough digits to read.
void printSeconds(double seconds);

// This process's resident memory now and at its highest so far (VmRSS, VmHWM), in megabytes.
double residentMegabytes();
double peakResidentMegabytes();
