#pragma once
// Runs the real skyloom binary and collects what it leaves: exit status,
// standard output and standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace skyloom::testing {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string readWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// In a forked child: becomes SKYLOOM_BINARY with these arguments.
[[noreturn]] inline void execSkyloom(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(SKYLOOM_BINARY)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(SKYLOOM_BINARY, argv.data());
    _exit(127);
}

// Runs SKYLOOM_BINARY with these arguments in the folder `dir`, with
// standard input from `input`.
inline RunResult runSkyloom(const std::vector<std::string>& args, const std::string& dir,
                            const std::string& input = "") {
    const std::string outPath = dir + "/stdout.txt";
    const std::string errPath = dir + "/stderr.txt";
    const std::string inPath = dir + "/stdin.txt";
    std::ofstream(inPath, std::ios::binary) << input;
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(open(inPath.c_str(), O_RDONLY), 0);
        dup2(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        execSkyloom(args);
    }
    RunResult result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readWhole(outPath);
    result.err = readWhole(errPath);
    return result;
}

// Starts SKYLOOM_BINARY with these arguments in the folder `dir`, its output
// thrown away, and returns at once with its process id (for tests that
// signal it mid-run).
inline pid_t startSkyloom(const std::vector<std::string>& args, const std::string& dir) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execSkyloom(args);
    }
    return pid;
}

// A fresh empty folder for one test.
inline std::string scratchFolder() {
    char pattern[] = "/tmp/skyloom-test-XXXXXX";
    return mkdtemp(pattern);
}

// A test that runs the binary in a scratch folder of its own.
class BinaryRunTest : public ::testing::Test {
  protected:
    std::string dir = scratchFolder();
    void TearDown() override { std::filesystem::remove_all(dir); }
};

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

}  // namespace skyloom::testing
