#pragma once
#include <functional>
#include <string>
#include <vector>

namespace vask::cli {

// Each command takes the arguments after its name and returns the exit code.
int RunInfo(const std::vector<std::string>& args);
int RunRender(const std::vector<std::string>& args);
int RunExport(const std::vector<std::string>& args);
int RunImport(const std::vector<std::string>& args);
int RunCheck(const std::vector<std::string>& args);
int RunThumbnail(const std::vector<std::string>& args);
int RunSchemes(const std::vector<std::string>& args);

struct Command {
  const char* name;
  const char* summary;
  int (*run)(const std::vector<std::string>& args);
};

const std::vector<Command>& Commands();

// Runs a command as vask's top level does: when memory or threads run out,
// the command ends with a message and exit 1 instead of an abort; what it
// made on the way was undone as the stack unwound (no temporary is left,
// no file half written).
int RunGuarded(const std::function<int()>& command);

// Makes a std::terminate that ran out of memory end as RunGuarded does.
void EndOnTerminateWithoutMemory();

// The help paragraph of every command that writes files: how a write goes in
// a folder that takes no new file (ends with an empty line).
extern const char* const kInPlaceWriteHelp;

}  // namespace vask::cli
