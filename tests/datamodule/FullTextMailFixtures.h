// Raw messages for the full-text index's body tests, made by Python's email package (email.mime with the default
// policy).
#pragma once

// Holds complete messages as string constants, each with a different body structure or encoding,
// for MessageBodyText to take apart. The sender and recipients are the same in all of them, and so
// is the subject except in the last, so the tests can expect one shared list of address words.
// Body words are unique to each part, which shows which part was picked. In the multipart messages
// the boundary in the header must match the separator lines, so change them together.
inline constexpr const char* MailAlternative =
    "Content-Type: multipart/alternative;\n"
    " boundary=\"===============0443237963798733634==\"\n"
    "MIME-Version: 1.0\n"
    "From: Anna Berg <anna@example.org>\n"
    "To: Carl Dunn <carl@example.net>, eve@example.com\n"
    "Cc: Fred Gale <fred@example.org>\n"
    "Subject: Quarterly figures\n"
    "\n"
    "--===============0443237963798733634==\n"
    "Content-Type: text/plain; charset=\"us-ascii\"\n"
    "MIME-Version: 1.0\n"
    "Content-Transfer-Encoding: 7bit\n"
    "\n"
    "plainonly words here\n"
    "\n"
    "--===============0443237963798733634==\n"
    "Content-Type: text/html; charset=\"us-ascii\"\n"
    "MIME-Version: 1.0\n"
    "Content-Transfer-Encoding: 7bit\n"
    "\n"
    "<html><body><p>htmlside <b>bold</b> &amp; more</p></body></html>\n"
    "\n"
    "--===============0443237963798733634==--\n"
    "\n"
    ;

// A single part without a boundary, so there is no plain text to fall back on and the words must
// come out of the HTML itself.
inline constexpr const char* MailHtmlOnly =
    "Content-Type: text/html; charset=\"us-ascii\"\n"
    "MIME-Version: 1.0\n"
    "Content-Transfer-Encoding: 7bit\n"
    "From: Anna Berg <anna@example.org>\n"
    "To: Carl Dunn <carl@example.net>, eve@example.com\n"
    "Cc: Fred Gale <fred@example.org>\n"
    "Subject: Quarterly figures\n"
    "\n"
    "<html><body><p>onlyhtml paragraph</p></body></html>\n"
    "\n"
    ;

// The simplest case: one plain part in ASCII, with nothing to decode or strip.
inline constexpr const char* MailPlainOnly =
    "Content-Type: text/plain; charset=\"us-ascii\"\n"
    "MIME-Version: 1.0\n"
    "Content-Transfer-Encoding: 7bit\n"
    "From: Anna Berg <anna@example.org>\n"
    "To: Carl Dunn <carl@example.net>, eve@example.com\n"
    "Cc: Fred Gale <fred@example.org>\n"
    "Subject: Quarterly figures\n"
    "\n"
    "justplain text body\n"
    "\n"
    ;

// A multipart message with a single part. Two layers must be undone in order: quoted-printable
// first, turning =FC, =DF and =F6 into single bytes, then ISO-8859-1, which reads those bytes as
// ü, ß and ö. Reading them as UTF-8 would fail.
inline constexpr const char* MailLatin1 =
    "Content-Type: multipart/mixed; boundary=\"===============2326285220314887685==\"\n"
    "MIME-Version: 1.0\n"
    "From: Anna Berg <anna@example.org>\n"
    "To: Carl Dunn <carl@example.net>, eve@example.com\n"
    "Cc: Fred Gale <fred@example.org>\n"
    "Subject: Quarterly figures\n"
    "\n"
    "--===============2326285220314887685==\n"
    "Content-Type: text/plain; charset=\"iso-8859-1\"\n"
    "MIME-Version: 1.0\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "Gr=FC=DFe aus K=F6ln\n"
    "\n"
    "--===============2326285220314887685==--\n"
    "\n"
    ;

// The subject is an encoded word: the charset, then b for base64, then the data. This keeps the
// header in ASCII although the subject has accented letters. The body is plain ASCII, so an
// accented letter in the result can come only from the subject.
inline constexpr const char* MailEncodedSubject =
    "Content-Type: text/plain; charset=\"us-ascii\"\n"
    "MIME-Version: 1.0\n"
    "Content-Transfer-Encoding: 7bit\n"
    "From: Anna Berg <anna@example.org>\n"
    "To: Carl Dunn <carl@example.net>, eve@example.com\n"
    "Cc: Fred Gale <fred@example.org>\n"
    "Subject: =?utf-8?b?UsOpc3Vtw6kgw7xiZXJzaWNodA==?=\n"
    "\n"
    "body of encoded subject\n"
    "\n"
    ;

