// The temporary-folder fixture of the file tests lives in tests/tempdir.h.
#pragma once

#include "tests/tempdir.h"
