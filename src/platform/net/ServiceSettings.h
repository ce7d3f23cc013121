#pragma once
// The network settings of Quillon.ini:
//   [net]      user_agent=<text sent with every request>, timeout_seconds=<silence allowed, 30>,
//              call_seconds=<the whole time of an API call, 120>,
//              upload_answer_seconds=<an upload's answer after its last byte, 300>,
//              min_bytes_per_second=<least average speed of a transfer over timeout_seconds, 1024>,
//              log_folder=<where the windows that log write their logs, the user's Documents folder>
//   [<service>] key=<application key>, base_url=<scheme://host[:port][/prefix]>
// base_url moves every address of that service family (its sign-in pages, token endpoints and API)
// to one host, keeping each address's path; tests point it at a fake on 127.0.0.1.
// A service's application secret lives in the secret store under "<service>/secret".
#include <QString>
#include <QUrl>

namespace quillon {

// The user agent sent with every request.
QString defaultUserAgent();
// Milliseconds a connection may stay silent.
int defaultTimeoutMs();
// Milliseconds an API call may take in all.
int defaultCallDeadlineMs();
// Milliseconds an upload's answer may take after its last byte.
int defaultUploadAnswerMs();
// The least average speed of an upload or download (0: no floor).
qint64 defaultMinBytesPerSecond();

// The folder of the request logs.
QString logFolder();

// `realUrl` as configured for `section`: unchanged without a base_url, else rebased onto it.
QUrl serviceUrl(const QString& section, const QString& realUrl);

// Application key ([section] key=) and secret (secret store "section/secret").
QString applicationKey(const QString& section);
QString applicationSecret(const QString& section);

}  // namespace quillon
