#pragma once
// The stand-in's own answers. Local commands do the real work; commands that need a service that
// does not exist here give deterministic offline answers and say so in their messages.

#include <string>

#include "companion/cli.h"

namespace tessomar_standin {

inline constexpr const char* kVersion = "0.1.0";

// The e-mail of the stand-in's local account, which `auth status` reports.
std::string local_account_email();

// The name the system knows the current user by; the stand-in's local account and room member
// carry it.
std::string login_name();

// Runs the command of a call whose global flags have been read; returns the exit code.
int dispatch(const Call& call);

}  // namespace tessomar_standin
