// The livevp command table: each command is one file of this folder that defines its entry
// point; main.cpp lists them and dispatches.
#pragma once

// A command's entry point: arguments after the command name; returns the exit code.
typedef int (*PFN_LIVEVP_COMMAND)(int argc, char** argv);

struct LivevpCommand {
  const char* name;
  const char* usage;  // arguments and a short description, for the usage text
  PFN_LIVEVP_COMMAND run;
};

int RunFormatsCommand(int argc, char** argv);
int RunPlanCommand(int argc, char** argv);
int RunConvertCommand(int argc, char** argv);
int RunDemoCommand(int argc, char** argv);
