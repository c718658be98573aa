// Runs the built programs (the tool, winsim) as processes, with their own environment and
// standard input, for the tests of the command-line modes.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "print_core/util/text.h"

struct Ran {
    int code = -1;
    std::string out;
    std::string err;
};

// `env` entries replace the inherited ones; an entry without a value removes the variable.
inline Ran run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::optional<std::string>>& env = {},
                       const std::string& input = "", int timeout_ms = 180000) {
    static int argc = 1;
    static char name[] = "tool_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);  // QProcess wants one
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : env) {
        if (value)
            e.insert(QString::fromStdString(name), QString::fromStdString(*value));
        else
            e.remove(QString::fromStdString(name));
    }
    p.setProcessEnvironment(e);
    QStringList qargs;
    for (const std::string& a : args) qargs << QString::fromStdString(a);
    p.start(QString::fromStdString(program), qargs);
    Ran r;
    if (!p.waitForStarted(30000)) return r;
    p.write(input.data(), static_cast<qint64>(input.size()));
    p.closeWriteChannel();
    if (!p.waitForFinished(timeout_ms)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines = print_core::split_lines(text);
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}
