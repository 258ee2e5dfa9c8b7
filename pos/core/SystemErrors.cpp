/*
 * Translates failed system calls on this platform into the Windows error codes and messages the
 * program reports. There are two independent steps: one maps an errno to a code, the other looks a
 * code up in a fixed table of messages. ENOSPC, for example, becomes 112, which reads "There is
 * not enough space on the disk." An errno without a counterpart becomes a code the table does not
 * hold, so it ends as "unknown." and not as a misleading message. The table is the only state and
 * does not change once built, so the calls need no set-up and no order.
 */
#include "pos/core/SystemErrors.h"

#include <cerrno>
#include <map>

namespace pos::core {

namespace {

// Codes without a text of the program's own.
constexpr std::uint32_t kUnlisted = 0xFFFFFFFF;

// Gives the one message table that the lookups share. The codes have gaps (35, 37 and 40 to 49
// have no entry, for instance), so it is a map searched by code and not an array indexed by it.
// The texts are handed out as they stand: nothing here fills a placeholder such as the %1 in the
// message for 106. Code 5 carries a Slovak sentence asking the user to check the access rights to
// the file.
const std::map<std::uint32_t, const char*>& texts() {
    // As a local static the table is built on the first call, so it is ready even when a global of
    // another file asks for a text during its own initialisation, and C++ makes that first build
    // thread-safe. The values point to string literals, which live for the whole run and need no
    // freeing. None may be null, because system_error_text builds a std::string from them. Keep
    // the codes unique when adding entries: a map holds one entry per key, so a repeated code
    // loses one of its texts without a warning.
    static const std::map<std::uint32_t, const char*> table = {
        {0, "The operation completed successfully."},
        {1, "Incorrect function."},
        {2, "The system cannot find the file specified."},
        {3, "The system cannot find the path specified."},
        {4, "The system cannot open the file."},
        {5, "Skontrolujte pristupove prava k suboru."},
        {6, "The handle is invalid."},
        {7, "The storage control blocks were destroyed."},
        {8, "Not enough memory resources are available to process this command."},
        {9, "The storage control block address is invalid."},
        {10, "The environment is incorrect."},
        {11, "An attempt was made to load a program with an incorrect format."},
        {12, "The access code is invalid."},
        {13, "The data is invalid."},
        {14, "Not enough storage is available to complete this operation."},
        {15, "The system cannot find the drive specified."},
        {16, "The directory cannot be removed."},
        {17, "The system cannot move the file to a different disk drive."},
        {18, "There are no more files."},
        {19, "The media is write protected."},
        {20, "The system cannot find the device specified."},
        {21, "The device is not ready."},
        {22, "The device does not recognize the command."},
        {23, "Data error ;."},
        {24, "The program issued a command but the command length is incorrect."},
        {25, "The drive cannot locate a specific area or track on the disk."},
        {26, "The specified disk or diskette cannot be accessed."},
        {27, "The drive cannot find the sector requested."},
        {28, "The printer is out of paper."},
        {29, "The system cannot write to the specified device."},
        {30, "The system cannot read from the specified device."},
        {31, "A device attached to the system is not functioning."},
        {32, "The process cannot access the file because it is being used by another process."},
        {33, "The process cannot access the file because another process has locked a portion of the file."},
        {34, "The wrong diskette is in the drive. Insert %2 ; into drive %1."},
        {36, "Too many files opened for sharing."},
        {38, "Reached the end of the file."},
        {39, "The disk is full."},
        {50, "The request is not supported."},
        {51, "The remote computer is not available."},
        {52, "A duplicate name exists on the network."},
        {53, "The network path was not found."},
        {54, "The network is busy."},
        {55, "The specified network resource or device is no longer available."},
        {56, "The network command limit has been reached."},
        {57, "A network adapter hardware error occurred."},
        {58, "The specified server cannot perform the requested operation."},
        {59, "An unexpected network error occurred."},
        {60, "The remote adapter is not compatible."},
        {61, "The printer queue is full."},
        {62, "Space to store the file waiting to be printed is not available on the server."},
        {63, "The file waiting to be printed was deleted."},
        {64, "The specified network name is no longer available."},
        {65, "Network access is denied."},
        {66, "The network resource type is not correct."},
        {67, "The network name cannot be found."},
        {68, "The name limit for the local computer network adapter card was exceeded."},
        {69, "The network session limit was exceeded."},
        {70, "The remote server has been paused or is in the process of being started."},
        {71, "No more connections can be made to this remote computer at this time."},
        {72, "The specified printer or disk device has been paused."},
        {80, "The file exists."},
        {82, "The directory or file cannot be created."},
        {83, "Fail on INT 24."},
        {84, "Storage to process this request is not available."},
        {85, "The local device name is already in use."},
        {86, "The specified network password is not correct."},
        {87, "The parameter is incorrect."},
        {88, "A write fault occurred on the network."},
        {89, "The system cannot start another process at this time."},
        {100, "Cannot create another system semaphore."},
        {101, "The exclusive semaphore is owned by another process."},
        {102, "The semaphore is set and cannot be closed."},
        {103, "The semaphore cannot be set again."},
        {104, "Cannot request exclusive semaphores at interrupt time."},
        {105, "The previous ownership of this semaphore has ended."},
        {106, "Insert the diskette for drive %1."},
        {107, "The program stopped because an alternate diskette was not inserted."},
        {108, "The disk is in use or locked by another process."},
        {109, "The pipe has been ended."},
        {110, "The system cannot open the device or file specified."},
        {111, "The file name is too long."},
        {112, "There is not enough space on the disk."},
        {113, "No more internal file identifiers available."},
        {114, "The target internal file identifier is incorrect."},
        {117, "The IOCTL call made by the application program is not correct."},
        {118, "The verify-on-write switch parameter value is not correct."},
        {119, "The system does not support the command requested."},
        {120, "This function is not supported on this system."},
        {121, "The semaphore timeout period has expired."},
        {122, "The data area passed to a system call is too small."},
        {123, "The filename, directory name, or volume label syntax is incorrect."},
        {124, "The system call level is not correct."},
        {125, "The disk has no volume label."},
        {126, "The specified module could not be found."},
        {127, "The specified procedure could not be found."},
        {128, "There are no child processes to wait for."},
        {129, "The %1 application cannot be run in Win32 mode."},
        {130,
         "Attempt to use a file handle to an open disk partition for an operation other than raw disk I/O."},
        {131, "An attempt was made to move the file pointer before the beginning of the file."},
        {132, "The file pointer cannot be set on the specified device or file."},
        {133, "A JOIN or SUBST command cannot be used for a drive that contains previously joined drives."},
        {134, "An attempt was made to use a JOIN or SUBST command on a drive that has already been joined."},
        {135,
         "An attempt was made to use a JOIN or SUBST command on a drive that has already been substituted."},
        {136, "The system tried to delete the JOIN of a drive that is not joined."},
        {137, "The system tried to delete the substitution of a drive that is not substituted."},
        {138, "The system tried to join a drive to a directory on a joined drive."},
        {139, "The system tried to substitute a drive to a directory on a substituted drive."},
        {140, "The system tried to join a drive to a directory on a substituted drive."},
        {141, "The system tried to SUBST a drive to a directory on a joined drive."},
        {142, "The system cannot perform a JOIN or SUBST at this time."},
        {143, "The system cannot join or substitute a drive to or for a directory on the same drive."},
        {144, "The directory is not a subdirectory of the root directory."},
        {145, "The directory is not empty."},
        {146, "The path specified is being used in a substitute."},
        {147, "Not enough resources are available to process this command."},
        {148, "The path specified cannot be used at this time."},
        {149,
         "An attempt was made to join or substitute a drive for which a directory is the target of a "
         "previous substitute."},
        {150, "System trace information was not specified or tracing is not allowed."},
        {151, "The number of specified semaphore events is not correct."},
        {152, "Too many semaphores are already set."},
        {153, "The semaphore list is not correct."},
        {154, "The volume label you entered exceeds the label character limit of the target file system."},
        {155, "Cannot create another thread."},
        {156, "The recipient process has refused the signal."},
        {157, "The segment is already discarded and cannot be locked."},
        {158, "The segment is already unlocked."},
        {159, "The address for the thread ID is not correct."},
        {160, "One or more arguments are not correct."},
        {161, "The specified path is invalid."},
        {162, "A signal is already pending."},
        {164, "No more threads can be created in the system."},
        {167, "Unable to lock a region of a file."},
        {170, "The requested resource is in use."},
        {173, "A lock request was not outstanding for the supplied cancel region."},
        {174, "The file system does not support atomic changes to the lock type."},
        {180, "The system detected a segment number that was not correct."},
        {182, "The operating system cannot run %1."},
        {183, "Cannot create a file when that file already exists."},
        {186, "The flag passed is not correct."},
        {187, "The specified system semaphore name was not found."},
        {188, "The operating system cannot run %1."},
        {189, "The operating system cannot run %1."},
        {190, "The operating system cannot run %1."},
        {191, "Cannot run %1 in Win32 mode."},
        {192, "The operating system cannot run %1."},
        {193, "is not a valid Win32 application."},
        {194, "The operating system cannot run %1."},
        {195, "The operating system cannot run %1."},
        {196, "The operating system cannot run this application program."},
        {197, "The operating system is not presently configured to run this application."},
        {198, "The operating system cannot run %1."},
        {199, "The operating system cannot run this application program."},
        {200, "The code segment cannot be greater than or equal to 64K."},
        {201, "The operating system cannot run %1."},
        {202, "The operating system cannot run %1."},
        {203, "The system could not find the environment option that was entered."},
        {205, "No process in the command subtree has a signal handler."},
        {206, "The filename or extension is too long."},
        {207, "The ring 2 stack is in use."},
        {208,
         "The global filename characters, * or ?, are entered incorrectly or too many global filename "
         "characters are specified."},
        {209, "The signal being posted is not correct."},
        {210, "The signal handler cannot be set."},
        {212, "The segment is locked and cannot be reallocated."},
        {214, "Too many dynamic-link modules are attached to this program or dynamic-link module."},
        {215, "Cannot nest calls to LoadModule."},
        {216,
         "The version of %1 is not compatible with the version you're running. Check your computer's system "
         "information to see whether you need a x86 ; or x64 ; version of the program, and then contact the "
         "software publisher."},
        {217, "The image file %1 is signed, unable to modify."},
        {218, "The image file %1 is strong signed, unable to modify."},
        {220, "This file is checked out or locked for editing by another user."},
        {221, "The file must be checked out before saving changes."},
        {222, "The file type being saved or retrieved has been blocked."},
        {223, "The file size exceeds the limit allowed and cannot be saved."},
        {224,
         "Access Denied. Before opening files in this location, you must first add the web site to your "
         "trusted sites list."},
        {225,
         "Operation did not complete successfully because the file contains a virus or potentially unwanted "
         "software."},
        {226, "This file contains a virus or potentially unwanted software and cannot be opened."},
        {229, "The pipe is local."},
        {230, "The pipe state is invalid."},
        {231, "All pipe instances are busy."},
        {232, "The pipe is being closed."},
        {233, "No process is on the other end of the pipe."},
        {234, "More data is available."},
        {240, "The session was canceled."},
        {254, "The specified extended attribute name was invalid."},
        {255, "The extended attributes are inconsistent."},
        {258, "The wait operation timed out."},
        {259, "No more data is available."},
        {266, "The copy functions cannot be used."},
        {267, "The directory name is invalid."},
        {275, "The extended attributes did not fit in the buffer."},
        {276, "The extended attribute file on the mounted file system is corrupt."},
        {277, "The extended attribute table file is full."},
        {278, "The specified extended attribute handle is invalid."},
        {282, "The mounted file system does not support extended attributes."},
        {288, "Attempt to release mutex not owned by caller."},
        {298, "Too many posts were made to a semaphore."},
        {299, "Only part of a ReadProcessMemory or WriteProcessMemory request was completed."},
        {300, "The oplock request is denied."},
        {301, "An invalid oplock acknowledgment was received by the system."},
        {302, "The volume is too fragmented to complete this operation."},
        {303, "The file cannot be opened because it is in the process of being deleted."},
        {304, "Short name settings may not be changed on this volume due to the global registry setting."},
        {305, "Short names are not enabled on this volume."},
        {306, "The security stream for the given volume is in an inconsistent state."},
        {307, "A requested file lock operation cannot be processed due to an invalid byte range."},
        {308, "The subsystem needed to support the image type is not present."},
        {309, "The specified file already has a notification GUID associated with it."},
        {317, "The system cannot find message text for message number 0x%1 in the message file for %2."},
        {318, "The scope specified was not found."},
        {350, "No action was taken as a system reboot is required."},
        {351, "The shutdown operation failed."},
        {352, "The restart operation failed."},
        {353, "The maximum number of sessions has been reached."},
        {400, "The thread is already in background processing mode."},
        {401, "The thread is not in background processing mode."},
        {402, "The process is already in background processing mode."},
        {403, "The process is not in background processing mode."},
        {487, "Attempt to access invalid address."},
    };
    // The reference stays valid until static objects are destroyed at exit, so a caller can use it
    // without copying the table.
    return table;
}

}  // namespace

// Takes the errno value as an argument and does not read errno itself, so a caller has to save it
// right after the failed call, before another call overwrites it. Several errnos share a code, so
// the mapping cannot be reversed. folder_missing matters for ENOENT alone. Each code returned by a
// named case has a text in the table; a new case should keep to that, or its message becomes
// "unknown.".
std::uint32_t windows_error_code(int error, bool folder_missing) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EISDIR:
            // Missing rights, a forbidden operation and a directory opened as if it were a file
            // share one code, because Windows too answers 5 when a plain file open hits a
            // directory.
            return 5;
        case ENOENT:
            // errno has one value, ENOENT, both for a missing file and for a missing folder on the
            // way to it, while the Windows codes tell them apart. The caller therefore has to
            // check the folder itself: true gives 3, "cannot find the path", and false gives 2,
            // "cannot find the file".
            return folder_missing ? 3 : 2;
        case ENOTDIR:
            // ENOTDIR means that a part of the path used as a folder exists but is something else.
            // The path is at fault and not the last name, so the answer is 3 whatever
            // folder_missing says.
            return 3;
        case EROFS:
            // Kept apart from the rights errors above, because changing a file's rights does not
            // help on a file system mounted read-only.
            return 19;
        case ENOSPC:
        case EDQUOT:
            // A user over the disk quota gets the same message as one with a full disk, since in
            // both cases no more data can be stored. The table also has 39, "The disk is full.",
            // but this mapping does not produce it.
            return 112;
        case EMFILE:
        case ENFILE:
            // EMFILE is the process's own limit on open descriptors and ENFILE the limit of the
            // whole system. Both end in the general "cannot open the file" text, so that message
            // can also mean that descriptors ran out, not just that something is wrong with the
            // file.
            return 4;
        case EEXIST:
            // The table has two texts for something that already exists, 80 and 183. This mapping
            // yields 80, so code that tests the result must not compare it with 183.
            return 80;
        case ENAMETOOLONG:
            // The errno covers a single name over the limit as well as a whole path over it. The
            // table's 111 is a similar text that this mapping does not use.
            return 206;
        // These three errnos mean that something else is using the object. ETXTBSY, for example,
        // comes from opening the file of a running program for writing.
        case EBUSY:
        case ETXTBSY:
        // On Linux EWOULDBLOCK and EAGAIN are the same number, so this label catches both, and a
        // separate case for EAGAIN would be a duplicate label that does not compile. It is what
        // flock with LOCK_NB reports when another holder has the lock.
        case EWOULDBLOCK:
            return 32;
        case EIO:
            // EIO does not tell whether a read or a write failed, so neither 30 (cannot read) nor
            // 29 (cannot write) would be right each time. The text of 31 speaks of the device in
            // general and fits both.
            return 31;
        case ENOMEM:
            return 8;
        case EINVAL:
            return 87;
        default:
            // An errno of 0 lands here too: it has no case, so it gives 0xFFFFFFFF and not code 0
            // with its success text. Call the function only after a real failure. The value lies
            // far above 487, the highest key in the table, which is what makes the lookup miss.
            // Adding a text under this value would show that text for each unmapped errno.
            return kUnlisted;
    }
}

// Accepts a code from any source, not just from windows_error_code. The result is a string of the
// caller's own, so changing it leaves the table as it was.
std::string system_error_text(std::uint32_t code) {
    const auto& table = texts();
    // find reports a missing code without adding it, and it is a lookup that a const map allows;
    // operator[] is not.
    const auto found = table.find(code);
    // Code 2 is found and gives "The system cannot find the file specified."; code 35 falls in a
    // gap, so find returns end() and the answer is "unknown.". The end() test has to come first,
    // because end() must not be dereferenced.
    return found == table.end() ? "unknown." : found->second;
}

}  // namespace pos::core
