// The livevp command table: each command is one file of this folder that defines its entry
// point and its usage text; main.cpp lists them, dispatches, and answers `livevp COMMAND
// --help` for every one of them. A new command is a row in main.cpp's table.
#pragma once

// A command's entry point: arguments after the command name; returns the exit code.
typedef int (*PFN_LIVEVP_COMMAND)(int argc, char** argv);

struct LivevpCommand {
  const char* name;
  const char* synopsis;  // arguments and a short description, for `livevp --help`
  const char* usage;     // the whole usage text, for `livevp NAME --help` and usage errors
  PFN_LIVEVP_COMMAND run;
};

extern const char kFormatsUsage[];
extern const char kPlanUsage[];
extern const char kConvertUsage[];
extern const char kDemoUsage[];
extern const char kRunUsage[];

int RunFormatsCommand(int argc, char** argv);
int RunPlanCommand(int argc, char** argv);
int RunConvertCommand(int argc, char** argv);
int RunDemoCommand(int argc, char** argv);
int RunRunCommand(int argc, char** argv);
