// The test framework and the common standard headers, compiled once for all
// test programs as a precompiled header (VL_PCH).
#pragma once

#include "cmake/pch/Library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
