// SPDX-License-Identifier: GPL-3.0-or-later
// The old name of submit/HttpClient.h, kept until the score page's tests include
// that one; nothing else includes this.
#pragma once

#include "submit/HttpClient.h"
