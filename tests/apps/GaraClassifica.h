#pragma once
// The race kind of the heats and practice ranking window (as the ranking choice sets it), for the
// whole-window tests that cannot include the ranking headers beside the settings ones.
namespace corvane::test {

void GaraClassifica(int finale);

}  // namespace corvane::test
