/*
 * Turns a failed file operation into an exception whose text is composed at construction from the
 * operation's message, the path and the system's reason. The two functions at the end return a
 * Refusal, which the caller has to throw.
 */
#include "fragmetto/errors.h"

#include "fragmetto/messages.h"

namespace fragmetto {
namespace {

Message MessageOf(FileError::Operation operation)
{
    switch (operation) {
    case FileError::Operation::Open:
        return Message::CannotOpen;
    case FileError::Operation::Create:
        return Message::CannotCreate;
    case FileError::Operation::CreateFolder:
        return Message::CannotCreateFolder;
    case FileError::Operation::Read:
        return Message::ReadFailed;
    case FileError::Operation::Write:
        return Message::WriteFailed;
    case FileError::Operation::Remove:
        return Message::CannotRemove;
    }
    // Reached only by a value that matches none of the cases.
    return Message::CannotOpen;
}

}  // namespace

// The code also goes to the base class, so handlers can test code() apart from the text.
FileError::FileError(Operation operation, const std::string& path, std::error_code code)
    : std::system_error(code),
      operation_(operation),
      path_(path),
      text_(Text(MessageOf(operation), {path, SystemReason(code)}))
{
}

Refusal NotARegularFile(const std::string& path)
{
    return Refusal(Text(Message::NotARegularFile, {path}));
}

Refusal FileInUse(const std::string& path)
{
    return Refusal(Text(Message::FileInUse, {path}));
}

}  // namespace fragmetto
