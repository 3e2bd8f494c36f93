// SPDX-License-Identifier: MIT
// Ports for the tests' games to listen on.
#pragma once

// A port on which nothing listens at the moment. Ports that the system hands out are from 1024
// up, so no rights are needed to listen on it.
int FreePort();
