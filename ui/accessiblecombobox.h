// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// What a screen reader is told about a combo box. On Linux Qt names every
// combo box by the text in it ("NEF"), even one that has an accessible name,
// and that text says nothing about what the box is for.
#pragma once

// Makes combo boxes with an accessible name carry that name, and their text
// as their value. Any call after the first does nothing.
void nameComboBoxesByTheirAccessibleName();
