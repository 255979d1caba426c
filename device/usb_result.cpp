// Maps libusb codes and errno to the USB form's results, and results to advice for the operator.
#include "device/usb_result.h"

#include <cerrno>

#include "engine/language.h"

namespace kestrel {

// Folds three kinds of error number into UsbResult, then turns a UsbResult into what the operator
// sees. A transfer that cannot be submitted comes through here and a finished one through
// ResultOfTransferStatus, while a probe's errno goes through ResultOfOpenErrno and on to
// AdviceFor. The functions keep no state, and a code without a case becomes Failed, so an
// unfamiliar one cannot pass for success.
UsbResult ResultOfLibusbError(int error) {
    switch (error) {
        case LIBUSB_SUCCESS:
            return UsbResult::Success;
        case LIBUSB_ERROR_NO_DEVICE:
        case LIBUSB_ERROR_NOT_FOUND:
        case LIBUSB_ERROR_IO:
        case LIBUSB_ERROR_PIPE:
            return UsbResult::DeviceGone;
        case LIBUSB_ERROR_ACCESS:
            return UsbResult::AccessDenied;
        case LIBUSB_ERROR_BUSY:
            return UsbResult::InUse;
        case LIBUSB_ERROR_INTERRUPTED:
            return UsbResult::Cancelled;
        default:
            return UsbResult::Failed;
    }
}

UsbResult ResultOfTransferStatus(libusb_transfer_status status) {
    switch (status) {
        case LIBUSB_TRANSFER_COMPLETED:
            return UsbResult::Success;
        case LIBUSB_TRANSFER_CANCELLED:
            return UsbResult::Cancelled;
        // An unplug shows first as a transfer error (EPROTO), later as no device; a halted
        // endpoint takes nothing more either.
        case LIBUSB_TRANSFER_NO_DEVICE:
        case LIBUSB_TRANSFER_ERROR:
        case LIBUSB_TRANSFER_STALL:
            return UsbResult::DeviceGone;
        case LIBUSB_TRANSFER_TIMED_OUT:
            return UsbResult::TimedOut;
        // The device sent more than the buffer holds; it is still present, so this is not
        // DeviceGone.
        case LIBUSB_TRANSFER_OVERFLOW:
            return UsbResult::Failed;
    }
    // Reached only by a value outside the cases above.
    return UsbResult::Failed;
}

// Needs the errno saved right after open(), because a later call may overwrite it.
UsbResult ResultOfOpenErrno(int error) {
    switch (error) {
        case 0:
            return UsbResult::Success;
        case EACCES:
        case EPERM:
            return UsbResult::AccessDenied;
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return UsbResult::DeviceGone;
        default:
            return UsbResult::Failed;
    }
}

// Meant for failures only: even Success would come out as NotThere.
OpenRefusal RefusalOf(UsbResult result) {
    switch (result) {
        case UsbResult::AccessDenied:
            return OpenRefusal::PermissionDenied;
        case UsbResult::InUse:
            return OpenRefusal::InUse;
        default:
            return OpenRefusal::NotThere;
    }
}

std::string AdviceFor(UsbResult result, std::string_view devicePath) {
    if (result != UsbResult::AccessDenied) {
        return {};
    }
    constexpr BenchText ADVICE = {
        "{}에 대한 권한이 없습니다: 장치의 vendor id와 product id로 udev 규칙 60-kestrel.rules를 "
        "설치하고(README 참고), 장치를 다시 꽂은 뒤 로컬 데스크톱 세션에서 Kestrel을 실행하세요.",
        "Permission denied on {}: install the udev rule 60-kestrel.rules (see the README) with the "
        "devices' vendor and product ids, plug the devices in again and run Kestrel in the local "
        "desktop session."};
    return Filled(ADVICE, {devicePath});
}

}  // namespace kestrel
