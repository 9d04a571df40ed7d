// A stand-in for another program that listens on a TInstanceChannel socket:
// it answers one knock, so that tests can knock from the main thread (whose
// own channel would need the message loop that the knock blocks).
#pragma once

#include <string>

class TChildProcess;

// Run in a child process: listens at Path, sends 'L' to the parent once
// listening ('F' when it cannot), answers one knock and ends. The exit code
// is 0 when a knock was answered.
int AnswerOneKnock(const std::string& Path, TChildProcess& Parent);
