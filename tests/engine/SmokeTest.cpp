/*
 * Fills the shared filter map and checks its number of entries.
 */
#include "engine/Globals.h"
#include "engine/TextFilterDictionary.h"
#include "engine/TextFilter.h"
#include <gtest/gtest.h>
TEST(Smoke, Registry) { Globals::InitTextFilterMap(); EXPECT_EQ(Globals::TextFilterMap->Count(), 24u); }
