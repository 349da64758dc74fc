#pragma once
// `cadencerun check`: loads everything the game loads, with the game's own readers, and lists every
// problem with its file and member. Exit status 0 when there is none.
namespace cadence {

int RunCheckCommand();

}  // namespace cadence
