// SPDX-License-Identifier: MIT
// The reasons that the link gives in a few words when a connect fails, which the player reads
// after "Failed to connect to host." or "The game could not listen on port …: ".
#pragma once

// The reasons that Qt words in its own way, for the system's error numbers.
constexpr char ConnectionRefusedText[] = "Connection refused";
constexpr char NetworkUnreachableText[] = "Network unreachable";
constexpr char HostUnreachableText[] = "Host unreachable";
constexpr char ConnectionTimedOutText[] = "Connection timed out";
constexpr char PermissionDeniedText[] = "Permission denied";
constexpr char AddressInUseText[] = "The bound address is already in use";
constexpr char AddressNotAvailableText[] = "The address is not available";

// The host's name has no address.
constexpr char HostNotFoundText[] = "Host not found";
// The connect took longer than the game waits; %1: whole seconds, or milliseconds for a shorter
// time-out that a test sets.
constexpr char TimedOutSecondsText[] = "timed out after %1 s";
constexpr char TimedOutMsText[] = "timed out after %1 ms";
