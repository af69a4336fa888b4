#include "failure_text.h"

#include <new>

#include "chain_job.h"
#include "exceptions.h"
#include "output_files.h"

namespace fg {

std::string FailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& own) {
        return own.Message();
    } catch (const OutputFailure& cannotWrite) {
        return cannotWrite.what();
    } catch (const UsageError& unusable) {
        return unusable.what();
    } catch (const std::bad_alloc&) {
        return kOutOfMemoryMessage;
    } catch (...) {
        return kUnknownFailureMessage;
    }
}

std::string ErrorBoxText(std::string_view message) {
    if (message.empty())
        return {};
    // Every byte of a multi-byte character is 0x80 or above, and so is
    // every character it may encode, U+FFFD included: only an ASCII last
    // character can sort at or before ".".
    const auto last = static_cast<unsigned char>(message.back());
    std::string text(message);
    if (last >= 0x80 || TakesFullStop(char32_t(last)))
        text += '.';
    return text;
}

}  // namespace fg
