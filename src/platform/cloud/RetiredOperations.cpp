#include "platform/cloud/RetiredOperations.h"

namespace quillon {

const std::vector<RetiredEntry>& retiredOperations() {
    static const std::vector<RetiredEntry> table{
        {Retired::FacebookFeedPost, "Facebook", "Posting to the feed",
         "publish_actions was removed in Graph API v3.0 (2018); apps cannot post to a user's own feed. "
         "Stand-in: none, the user shares from Facebook itself."},
        {Retired::FacebookProfilePhotoUpload, "Facebook", "Uploading a photo to the profile",
         "publish_actions was removed in Graph API v3.0 (2018); /me/photos no longer accepts uploads. "
         "Stand-in: none."},
        {Retired::FacebookAlbumPhotoUpload, "Facebook", "Uploading a photo to an album",
         "Uploads to a user's album need publish_actions, removed in Graph API v3.0 (2018). "
         "Stand-in: none; albums and pictures are still read."},
        {Retired::LinkedInPeopleSearch, "LinkedIn", "People search",
         "The People Search API closed to open applications in 2015 (partner programme only). Stand-in: none."},
        {Retired::LinkedInCompanySearch, "LinkedIn", "Company search",
         "Company search closed to open applications in 2015 (partner programme only). Stand-in: none."},
        {Retired::LinkedInJobSearch, "LinkedIn", "Job search",
         "The Job Search API closed to open applications in 2015 (partner programme only). Stand-in: none."},
        {Retired::LinkedInConnections, "LinkedIn", "Reading connections",
         "r_network was withdrawn in 2015 and the v1 API retired in 2019. Stand-in: none."},
        {Retired::LinkedInMemberProfile, "LinkedIn", "Reading another member's profile",
         "Open applications read only the signed-in member (OpenID Connect userinfo) since 2019. "
         "Stand-in: the signed-in member's own profile."},
    };
    return table;
}

QString retiredMessage(Retired op) {
    for (const RetiredEntry& e : retiredOperations())
        if (e.op == op) return e.operation + " is no longer offered by " + e.service;
    return {};
}

RetiredOperation::RetiredOperation(Retired op) : std::runtime_error(retiredMessage(op).toStdString()), op_(op) {}

void refuseRetired(Retired op) { throw RetiredOperation(op); }

void requireOffered(Retired op) {
    for (const RetiredEntry& e : retiredOperations())
        if (e.op == op) refuseRetired(op);
}

}  // namespace quillon
