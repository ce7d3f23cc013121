#pragma once
// Operations the social services have withdrawn from their public APIs. Asking for one throws
// RetiredOperation with "<operation> is no longer offered by <service>" before anything is sent.
#include <QString>

#include <stdexcept>
#include <vector>

namespace quillon {

enum class Retired {
    FacebookFeedPost,
    FacebookProfilePhotoUpload,
    FacebookAlbumPhotoUpload,
    LinkedInPeopleSearch,
    LinkedInCompanySearch,
    LinkedInJobSearch,
    LinkedInConnections,
    LinkedInMemberProfile,
};

struct RetiredEntry {
    Retired op;
    QString service;    // "Facebook", "LinkedIn"
    QString operation;  // as the message names it
    QString ground;     // the service's own withdrawal, and what stands in for the operation
};

// Every withdrawn operation, in the order above.
const std::vector<RetiredEntry>& retiredOperations();

QString retiredMessage(Retired op);

class RetiredOperation : public std::runtime_error {
public:
    explicit RetiredOperation(Retired op);
    Retired op() const { return op_; }

private:
    Retired op_;
};

// Throws RetiredOperation when `op` is withdrawn (every operation listed above is).
void requireOffered(Retired op);

// Throws RetiredOperation for `op`.
[[noreturn]] void refuseRetired(Retired op);

}  // namespace quillon
