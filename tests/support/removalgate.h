// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Holds every unlinkat() of this process at a gate, one removal let through
// at a time, so that a test knows which file a removal pass has in hand. Needs
// the failing-calls library preloaded (PAIRSWEEP_REMOVAL_GATE). Declare it
// after the trees a test removes: it opens for good, and stops gating, as it
// goes.
#pragma once

#include "scopedenvironment.h"

#include <memory>

namespace pairsweep::testing {

class RemovalGate {
public:
    RemovalGate();
    ~RemovalGate();
    RemovalGate(const RemovalGate&) = delete;
    RemovalGate& operator=(const RemovalGate&) = delete;

    // Waits until a removal stands at the gate, on any thread; false when
    // none came within the time.
    bool waitForArrival(int milliseconds = 10000);
    // Lets the removal standing at the gate (or the next to come) through.
    void letOneThrough();
    // Lets every removal through from now on.
    void open();

private:
    int arrived_[2] = {-1, -1};
    int through_[2] = {-1, -1};
    std::unique_ptr<ScopedEnvironment> gating_;
};

}  // namespace pairsweep::testing
