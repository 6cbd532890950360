// Runs a command with its standard output in a file and says, on standard error, its wall time in
// seconds, its CPU time (user and system) in seconds, its peak RSS in KiB and its exit status. A process of its own, without Qt, small: a
// child started from a larger process would take that process's peak RSS as its own.
//   mesurer <output file> <command> [arguments...]

#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: mesurer <output file> <command> [arguments...]\n");
        return 2;
    }
    const auto debut = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return 2;
    if (pid == 0) {
        const int sortie = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (sortie < 0 || ::dup2(sortie, STDOUT_FILENO) < 0)
            ::_exit(127);
        ::execvp(argv[2], argv + 2);
        ::_exit(127);
    }
    int etat = 0;
    rusage usage = {};
    if (::wait4(pid, &etat, 0, &usage) != pid)
        return 2;
    const double secondes = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                       + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::fprintf(stderr, "%.6f %.6f %ld %d\n", secondes, cpu, usage.ru_maxrss, WIFEXITED(etat) ? WEXITSTATUS(etat) : -1);
    return 0;
}
