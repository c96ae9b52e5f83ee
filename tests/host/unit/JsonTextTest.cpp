// The texts the forms write straight into their sink: a string escaped as the JSON library
// escapes it (its replacing error handler for bytes that are not UTF-8), a record's text
// converted as ToUtf8 converts it, and the conversion remembered per code page giving what the
// system gives one character at a time.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/output/JsonText.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultText.h"
#include "host/output/TextCodec.h"
#include "veldrask/win32/WinApi.h"

namespace {

std::string LibraryJson(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// What write wrote into a sink, through a file of its own.
template <class Write>
std::string Written(Write write) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  std::string path = std::string(folder) + "veldrask-json-text-" + std::to_string(GetCurrentProcessId()) + ".txt";
  std::string bytes;
  {
    COutputSink out;
    std::string error;
    EXPECT_TRUE(out.Open(path, &error)) << error;
    write(out);
    EXPECT_TRUE(out.Commit(&error)) << error;
  }
  FILE* file = fopen(path.c_str(), "rb");
  if (file != nullptr) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, n);
    fclose(file);
  }
  DeleteFileA(path.c_str());
  return bytes;
}

// Texts of one and two bytes of every value, and of three and four bytes made of the bytes
// where UTF-8 draws its lines.
std::vector<std::string> Texts() {
  std::vector<std::string> texts;
  for (int a = 0; a < 256; ++a) {
    texts.push_back(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) texts.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  const unsigned char edges[] = {0x00, 0x0A, 0x22, 0x41, 0x5C, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (unsigned char a : edges) {
    for (unsigned char b : edges) {
      for (unsigned char c : edges) {
        std::string three = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        texts.push_back(three);
        for (unsigned char d : edges) texts.push_back(three + static_cast<char>(d));
      }
    }
  }
  texts.push_back("a \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \"end\"");
  return texts;
}

TEST(JsonText, StringsAreEscapedAsTheJsonLibraryEscapesThem) {
  std::vector<std::string> texts = Texts();
  std::string written = Written([&](COutputSink& out) {
    for (const std::string& text : texts) {
      PutJsonString(out, text);
      out.Put('\n');
    }
  });
  // Line by line, to name the first text that differs.
  size_t at = 0;
  for (const std::string& text : texts) {
    std::string line = LibraryJson(text) + "\n";
    if (written.compare(at, line.size(), line) != 0) {
      ADD_FAILURE() << "the text " << line << "is written as " << written.substr(at, line.size());
      return;
    }
    at += line.size();
  }
  EXPECT_EQ(at, written.size());
}

// The conversion of the first hosts: the system asked for each character.
std::string ConvertedByTheSystem(const std::string& text, unsigned codePage) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    int n = (IsDBCSLeadByteEx(codePage, byte) && i + 1 < text.size()) ? 2 : 1;
    wchar_t wide[2];
    int got = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data() + i, n, wide, 2);
    unsigned long code = got == 1 ? static_cast<unsigned short>(wide[0]) : 0xFFFD;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    i += got == 1 ? static_cast<size_t>(n) : 1;
  }
  return out;
}

TEST(JsonText, EveryByteAndPairOfACodePageConvertsAsTheSystemConvertsIt) {
  for (unsigned codePage : {932u, 936u, 949u, 950u, 1252u, 1251u, 874u}) {
    SCOPED_TRACE(codePage);
    CTextDecoder decoder(codePage);
    size_t differing = 0;
    for (int a = 0x80; a < 256; ++a) {
      std::vector<std::string> texts = {std::string(1, static_cast<char>(a)), std::string("x") + static_cast<char>(a)};
      for (int b = 0; b < 256; ++b) texts.push_back({static_cast<char>(a), static_cast<char>(b), 'y'});
      for (const std::string& text : texts) {
        std::string converted;
        decoder.Append(text.data(), text.size(), &converted);
        if (converted != ConvertedByTheSystem(text, codePage) && ++differing < 5) {
          ADD_FAILURE() << "bytes " << std::hex << a << " and the next of " << text.size();
        }
      }
    }
    EXPECT_EQ(differing, 0u);
  }
}

TEST(JsonText, RecordTextsAreTheirUtf8FormEscaped) {
  const unsigned codePages[] = {932, 65001, 1252};
  for (unsigned codePage : codePages) {
    SCOPED_TRACE(codePage);
    std::vector<std::string> texts = Texts();
    std::string expectedJson, expectedPrintable;
    for (const std::string& text : texts) {
      expectedJson += LibraryJson(ToUtf8(text, codePage)) + "\n";
      expectedPrintable += PrintableText(ToUtf8(text, codePage)) + "\n";
    }
    CTextDecoder decoder(codePage);
    std::string json = Written([&](COutputSink& out) {
      for (const std::string& text : texts) {
        PutJsonText(out, text.data(), text.size(), decoder);
        out.Put('\n');
      }
    });
    EXPECT_TRUE(json == expectedJson);
    std::string printable = Written([&](COutputSink& out) {
      for (const std::string& text : texts) {
        PutPrintableText(out, text.data(), text.size(), decoder);
        out.Put('\n');
      }
    });
    EXPECT_TRUE(printable == expectedPrintable);
  }
}

}  // namespace
