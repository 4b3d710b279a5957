#pragma once

#include <sys/resource.h>

#include <csignal>

// A file-size limit of `bytes` while it lives, so that write() fails part-way
// with EFBIG as it does on a full disk, also for root, whom file permissions
// do not stop; SIGXFSZ is ignored meanwhile, or it would end the test. The
// old limit and handler come back when it goes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (::getrlimit(RLIMIT_FSIZE, &old_) != 0)
            return;
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old_;
        small.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        if (active_)
            ::setrlimit(RLIMIT_FSIZE, &old_);
        if (oldHandler_ != SIG_ERR)
            std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Active() const { return active_; }

private:
    struct rlimit old_{};
    void (*oldHandler_)(int) = SIG_ERR;
    bool active_ = false;
};
