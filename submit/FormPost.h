// SPDX-License-Identifier: GPL-3.0-or-later
// The old name of submit/FormBody.h, kept until the score page's tests include
// that one; nothing else includes this.
#pragma once

#include "submit/FormBody.h"
