// Running the real program as a child process with extra environment variables.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

namespace runsetup {

struct ChildResult {
    int exitCode = -1;      // -1 when the child did not exit normally
    int signal = 0;         // the signal that ended it, if any
    std::string output;     // standard output and standard error together
    long maxRssKiB = 0;     // peak resident memory of the child
    double seconds = 0;     // wall-clock time
    double cpuSeconds = 0;  // user and system time of the child
};

// Starts `program` with `args` and the current environment plus `env` ("NAME=value",
// replacing variables of the same name; a bare "NAME" removes the variable), waits for it
// and collects its output.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env);

// The same with a time limit: a child still running after `limit` is killed (SIGKILL), which
// its result shows.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, std::chrono::seconds limit);

// The same, started in the background: Wait() collects the result.
class Child {
  public:
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& env);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int pid() const { return pid_; }
    void Signal(int sig) const;
    ChildResult Wait();

  private:
    int pid_ = -1;
    int outFd_ = -1;
    double start_ = 0;
    bool waited_ = false;
};

}  // namespace runsetup
