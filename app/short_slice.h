// SPDX-License-Identifier: MIT
// The request for short turns on the processor for the thread that runs the game, so that a tick
// due while the machine is busy waits less for its turn.
#pragma once

// Asks the system to run the calling thread in short slices where it offers that (Linux from
// 6.12); a system that refuses or does not know it leaves the thread as it was.
void AskForShortSlices();
