#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// While it lives, file permissions hold for the calling thread as they do for
// an ordinary user: root's way past them (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH) is taken out of the thread's effective capabilities,
// so that a file of mode 000 cannot be read, also where the tests run as
// root. They come back when it goes. For a user without them it changes
// nothing.
class FilePermissionsHold
{
public:
    FilePermissionsHold()
    {
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        changed_ = reduced[0].effective != saved_[0].effective && ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~FilePermissionsHold()
    {
        if (changed_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    FilePermissionsHold(const FilePermissionsHold&) = delete;
    FilePermissionsHold& operator=(const FilePermissionsHold&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};
