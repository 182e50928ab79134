// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "removalgate.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace pairsweep::testing {

RemovalGate::RemovalGate()
{
    if (pipe2(arrived_, O_CLOEXEC) != 0 || pipe2(through_, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        std::abort();
    }
    gating_ = std::make_unique<ScopedEnvironment>("PAIRSWEEP_REMOVAL_GATE",
                                                  std::to_string(arrived_[1]) + ":" + std::to_string(through_[0]));
}

RemovalGate::~RemovalGate()
{
    // Whatever waits goes on, and nothing comes to the gate any more; only
    // then are its descriptors free to be used again.
    open();
    gating_.reset();
    for (const int fd : {arrived_[0], arrived_[1], through_[0]})
        close(fd);
}

bool RemovalGate::waitForArrival(int milliseconds)
{
    pollfd ready{arrived_[0], POLLIN, 0};
    int polled = 0;
    while ((polled = poll(&ready, 1, milliseconds)) < 0 && errno == EINTR) {
    }
    char byte = 0;
    return polled == 1 && read(arrived_[0], &byte, 1) == 1;
}

void RemovalGate::letOneThrough()
{
    const char byte = 'x';
    if (through_[1] >= 0 && write(through_[1], &byte, 1) != 1) {
        std::perror("write to the removal gate");
        std::abort();
    }
}

void RemovalGate::open()
{
    if (through_[1] >= 0)
        close(std::exchange(through_[1], -1));
}

}  // namespace pairsweep::testing
