// Compiled only so that a target which merely builds a precompiled header
// for others has a source of its own.
