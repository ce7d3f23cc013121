#pragma once
// Messages that senders can make and readers trip over, shared by the message tests and the mail
// panel tests (which put them into a real mailbox).
#include <QByteArray>
#include <QRandomGenerator>

namespace quillon::test {

// 4,000 bytes of noise (the same every run): no message at all.
inline QByteArray garbageMessage() {
    QRandomGenerator random(28);
    QByteArray bytes(4000, '\0');
    for (char& b : bytes) {
        b = char(random.bounded(256));
        if (b == '\n' || b == '\r') b = 'x';  // one long line: nothing a mailbox could split
    }
    return bytes;
}

// A message whose header alone is a little over `megabytes` MB (1,000-byte padding fields), or
// whose body is, with a small header.
inline QByteArray oversizedMessage(int megabytes, bool inHeader) {
    const QByteArray subject = inHeader ? "big header" : "big body";
    QByteArray raw = "From: Bulk <bulk@example.org>\nTo: alice@example.com\nSubject: " + subject + "\n";
    const int lines = megabytes * 1100;
    QByteArray padding;
    for (int k = 0; k < lines; ++k) padding += (inHeader ? "X-Pad: " : "") + QByteArray(1000, 'p') + "\n";
    return inHeader ? raw + padding + "\nsmall body\n" : raw + "\n" + padding;
}

// Multiparts nested `depth` deep, each level with `leaves` text parts beside the next level; the
// innermost holds the text "innermost".
inline QByteArray nestedMessage(int depth, int leaves) {
    QByteArray raw = "From: Nester <nester@example.org>\nTo: alice@example.com\nSubject: nested " +
                     QByteArray::number(depth) + "\nMIME-Version: 1.0\n";
    for (int i = 0; i < depth; ++i) {
        const QByteArray b = "b" + QByteArray::number(i);
        raw += "Content-Type: multipart/mixed; boundary=\"" + b + "\"\n\n";
        for (int j = 0; j < leaves; ++j) raw += "--" + b + "\nContent-Type: text/plain\n\nleaf\n";
        raw += "--" + b + "\n";
    }
    raw += "Content-Type: text/plain\n\ninnermost\n";
    for (int i = depth - 1; i >= 0; --i) raw += "--b" + QByteArray::number(i) + "--\n";
    return raw;
}

// An attachment whose quoted name holds a NUL byte: "nul", NUL, "cut.txt".
inline QByteArray nulNamedMessage() {
    return "From: Nul <nul@example.org>\nTo: alice@example.com\nSubject: nul name\nMIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nsee file\n"
           "--b\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"nul" +
           QByteArray(1, '\0') + "cut.txt\"\n\nNUL DATA\n--b--\n";
}

}  // namespace quillon::test
