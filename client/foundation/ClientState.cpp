/*
 * Ties each option index from 0 to 8 to a bool field of its own, once for reading and once for
 * writing. Both switches must name the same field under the same index, or a value set through one
 * would be read back from another.
 */
#include "foundation/ClientState.h"

namespace client {

bool ClientState::SMSTypeSwitch(int optionIndex) const {
    switch (optionIndex) {
        case 0:
            return TextSMSEnabled;
        case 1:
            return OperatorLogoEnabled;
        case 2:
            return GroupLogoEnabled;
        case 3:
            return RingtoneEnabled;
        case 4:
            return PictureMessageEnabled;
        case 5:
            return VCardEnabled;
        case 6:
            return UnicodeEnabled;
        case 7:
            return WAPPushSMSEnabled;
        case 8:
            return BinaryDataEnabled;
        default:
            return false;
    }
}

void ClientState::SetSMSTypeSwitch(int optionIndex, bool enabled) {
    switch (optionIndex) {
        case 0:
            TextSMSEnabled = enabled;
            break;
        case 1:
            OperatorLogoEnabled = enabled;
            break;
        case 2:
            GroupLogoEnabled = enabled;
            break;
        case 3:
            RingtoneEnabled = enabled;
            break;
        case 4:
            PictureMessageEnabled = enabled;
            break;
        case 5:
            VCardEnabled = enabled;
            break;
        case 6:
            UnicodeEnabled = enabled;
            break;
        case 7:
            WAPPushSMSEnabled = enabled;
            break;
        case 8:
            BinaryDataEnabled = enabled;
            break;
        // An index such as -1 or 9 changes no field and gives the caller no sign of it; reading
        // that index afterwards still gives false.
        default:
            break;
    }
}

}  // namespace client
