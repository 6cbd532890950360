#pragma once

#include <utility>

// A file descriptor owned: closed when its owner goes, on every path, error paths included.
class Descripteur
{
public:
    Descripteur() = default;
    // Takes `fd` over; a negative one is none.
    explicit Descripteur(int fd) noexcept
        : fd_(fd)
    {
    }
    ~Descripteur() { fermer(); }

    Descripteur(Descripteur&& autre) noexcept
        : fd_(std::exchange(autre.fd_, -1))
    {
    }
    Descripteur& operator=(Descripteur&& autre) noexcept
    {
        if (this != &autre) {
            fermer();
            fd_ = std::exchange(autre.fd_, -1);
        }
        return *this;
    }
    Descripteur(const Descripteur&) = delete;
    Descripteur& operator=(const Descripteur&) = delete;

    // A second descriptor of the same open file, or none (errno says why).
    [[nodiscard]] static Descripteur dupliquer(int fd);

    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] bool ouvert() const { return fd_ >= 0; }

    // Gives the descriptor to another owner (fdopendir): it is no longer closed here.
    [[nodiscard]] int ceder() noexcept { return std::exchange(fd_, -1); }
    // Closes it now: 0, or the errno of a failed close (a network folder may report a lost write
    // only there). Closed either way.
    int fermer() noexcept;

private:
    int fd_ = -1;
};
