#include "shell/HelpText.h"

namespace quillon {

QString helpTopicText(int topic) {
    switch (topic) {
    case 1:
        return QStringLiteral(
            "Quillon moves your photos, videos, calendar events and contacts between your "
            "Lumaret, Kestrova and Dunmorel files, the cloud services you use, e-mail and other "
            "copies of Quillon on your network, and remembers what it moved.\n\n"
            "The Photos tab lists the photos you sent (uploaded) and received (downloaded). Click "
            "a row to see the picture and its details below the preview.\n\n"
            "Google and Flickr open the windows of those services, where you sign in, pick albums "
            "and move photos. LinkedIn opens the LinkedIn window beside this one.\n\n"
            "Open shows a picture from your disk in the preview. Delete removes the selected "
            "history row after asking; the photo itself is not touched.\n\n"
            "Send passes the picture in the preview to the Quillon user chosen on the Options tab.");
    case 2:
        return QStringLiteral(
            "The MultiMedia tab lists the videos you uploaded. Click a row to load the video, then "
            "use Play and Stop; the sliders move the position and set the volume.\n\n"
            "You Tube opens the YouTube window. To upload you need a Google account with a YouTube "
            "channel; create the channel on the YouTube site first.");
    case 3:
        return QStringLiteral(
            "The Calendar tab lists the events you added to or deleted from a calendar service and "
            "the events you handed to Dunmorel. Click a row to see its times, description and "
            "attendees; the planner on the right moves to that day.\n\n"
            "Delete removes the history record only, never the event at the service.\n\n"
            "Google opens the calendar window, where you list, add, change and delete events and "
            "exchange them with the Dunmorel scheduler.");
    case 4:
        return QStringLiteral(
            "The Options tab holds your settings. Pick a style in the list on the left to see it at "
            "once; Save keeps it for the next start.\n\n"
            "Double-click a location field to find the Lumaret favourites file, the Kestrova album "
            "file or the Dunmorel schedule and address files. The Use boxes switch each program's "
            "buttons on or off in the service windows.\n\n"
            "Enter the name other Quillon users on your network see, the number of mails to list, "
            "and click a colour field to choose the planner colours.\n\n"
            "Nothing is kept until you press Save; the window's size and place are kept when you "
            "close Quillon.");
    case 5:
        return QStringLiteral(
            "The Google Photos window lists your albums and their photos after you connect.\n\n"
            "Create an album, upload one photo or a whole folder into the selected album, or "
            "download the selected photo to your disk. Every upload and download is added to the "
            "photo history.\n\n"
            "Lumaret Albums and Kestrova Albums open the album pickers: choose an album there, mark "
            "photos and Select, and Quillon creates a Google album of that name and uploads them.");
    case 6:
        return QStringLiteral(
            "The Flickr window lists your sets and your photostream after you connect.\n\n"
            "Change a photo's title, description and tags, add comments, upload single photos or "
            "whole albums chosen in the Lumaret and Kestrova pickers (each becomes a new set), and "
            "download photos to your disk. Transfers are added to the photo history.");
    case 7:
        return QStringLiteral(
            "The Lumaret album picker shows the albums of your Lumaret favourites file. Open an "
            "album to see its photos, click photos to mark them Selected, or use SelectAll.\n\n"
            "Select hands the marked photos to the window that opened the picker; Close leaves "
            "without a choice.");
    case 8:
        return QStringLiteral(
            "The Kestrova album picker shows the albums of your Kestrova album file and the photos "
            "of its detail file. Mark photos and Select, as in the Lumaret picker.\n\n"
            "Where these files are is set on the Options tab.");
    case 9:
        return QStringLiteral(
            "The YouTube window pages through your channel's videos after you connect.\n\n"
            "Upload a video with its title, description and category; rate a video; change its "
            "title and description; or delete it. Uploads are added to the media history.");
    case 10:
        return QStringLiteral(
            "Quillon 3\n\nA companion to Lumaret, Kestrova and Dunmorel that moves your pictures, "
            "videos, events and contacts to and from your cloud services, your mail and other "
            "copies of Quillon, and keeps a history of every transfer.");
    case 12:
        return QStringLiteral(
            "The Contacts tab lists the contacts you added to a contacts service and those you "
            "handed to Dunmorel. Click a row to see the details and the picture; Delete removes "
            "the history record only.\n\n"
            "Google opens the Google Contacts window: list your contacts and groups, add, change "
            "and delete them, edit their e-mail addresses, phones, addresses and pictures.\n\n"
            "Import from Dunmorel picks contacts from the Dunmorel address file; the hand-over "
            "button adds the contact shown to Dunmorel's address batch file, which Dunmorel reads "
            "at its next start.\n\n"
            "The mail panel on the right receives, reads and sends your mail; set your accounts "
            "up with Setup.");
    default:
        return {};
    }
}

}  // namespace quillon
