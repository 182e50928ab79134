// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Permission checks as an ordinary user: the tests run as root in CI, where
// every permission check passes, so a check that needs refusals gives up
// root first, always in a child process that ends with the check.
#pragma once

#include <functional>

namespace pairsweep::testing {

// Becomes the user "nobody" for the rest of this process. True when the
// process now runs unprivileged, which an ordinary user does already.
// Irreversible: call it only in a forked child.
bool dropToNobody();

// Runs check in a forked child that has dropped to the user "nobody"; true
// when the child could drop its privileges and check answered true.
bool runAsNobody(const std::function<bool()>& check);

}  // namespace pairsweep::testing
