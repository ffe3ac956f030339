// Sample data kit: the sound banks. Effects and music are synthesised here from the tables in
// gamedata/sound; voice lines are spoken by espeak-ng at build time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/snd.h"
#include "kit/kit.h"
#include "kit/kit_names.h"

namespace {

// Samples per second for everything made here. ReadWav refuses speech at another rate, because
// nothing resamples it.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// A small generator of our own so the kit writes the same files on every run.
struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed * 2654435761u + 1) {}
  // Drops the low 8 bits, the least random ones of such a generator, and scales the other 24 to a
  // range from -1 to just under 1. The unsigned multiplication wraps by design.
  double Next() {  // -1..1
    state = state * 1664525u + 1013904223u;
    return (double(state >> 8) / double(1u << 24)) * 2.0 - 1.0;
  }
};

// Gives at least one sample, even for a length of zero.
std::vector<double> Blank(double seconds) { return std::vector<double>(size_t(std::max(1.0, seconds * kRate)), 0.0); }

// Noise through a one-pole low pass, decaying with time constant tau.
void AddNoiseBurst(std::vector<double>& s, size_t at, double tau, double cutoff, double level, Noise& n) {
  // The share of the previous output kept in each step. A cutoff of 900 gives about 0.77, a dull
  // rumble; 6000 gives about 0.18, close to plain noise.
  const double a = std::exp(-2.0 * kPi * cutoff / kRate);
  double lp = 0;
  for (size_t i = at; i < s.size(); ++i) {
    const double t = double(i - at) / kRate;
    lp = (1 - a) * n.Next() + a * lp;
    // A low cutoff takes away much of the noise's strength, so bursts below 3000 Hz are tripled to
    // make up for it. Adding to the buffer lets several layers mix.
    s[i] += level * lp * std::exp(-t / tau) * (cutoff < 3000 ? 3.0 : 1.0);
  }
}

// Mixes in a sine that glides evenly from f0 to f1 between sample "at" and the end of the buffer.
// A tau of 0 means no decay. The phase is summed sample by sample, so the changing frequency
// causes no jumps in the wave.
void AddSine(std::vector<double>& s, size_t at, double f0, double f1, double tau, double level) {
  double phase = 0;
  for (size_t i = at; i < s.size(); ++i) {
    const double t = double(i - at) / kRate;
    const double k = double(i - at) / double(s.size() - at);
    phase += 2 * kPi * (f0 + (f1 - f0) * k) / kRate;
    s[i] += level * std::sin(phase) * (tau > 0 ? std::exp(-t / tau) : 1.0);
  }
}

// Builds one effect by mixing layers into a blank buffer. The levels here only set the balance
// between layers, since ToBank scales the result to its final peak. The seed fixes the noise, so
// the same arguments give the same sound.
std::vector<double> Effect(const std::string& kind, double seconds, double pitch, uint32_t seed) {
  Noise n(seed);
  std::vector<double> s = Blank(seconds);
  if (kind == "shot") {
    AddNoiseBurst(s, 0, 0.05 / pitch, 6000 * pitch, 0.8, n);
    AddSine(s, 0, 90 * pitch, 50 * pitch, 0.08, 0.6);
  } else if (kind == "burst") {
    // Shots start every 0.09 / pitch seconds, and only where more than 1102 samples (50 ms)
    // remain. One second at pitch 1 gives steps of 1984 samples and so 11 shots, each laid over
    // the tails of those before.
    for (size_t at = 0; at + kRate / 20 < s.size(); at += size_t(kRate * 0.09 / pitch)) {
      AddNoiseBurst(s, at, 0.03, 5000, 0.6, n);
      AddSine(s, at, 100, 60, 0.04, 0.4);
    }
  } else if (kind == "explosion") {
    AddNoiseBurst(s, 0, 0.35 / pitch, 900 * pitch, 0.9, n);
    AddSine(s, 0, 60 * pitch, 30 * pitch, 0.4, 0.7);
  } else if (kind == "engine") {
    // A steady loop: a whole number of cycles of the base tone with its harmonics and a rumble.
    for (size_t i = 0; i < s.size(); ++i) {
      const double t = double(i) / kRate;
      double v = 0;
      // Six harmonics, each weaker in proportion to its number. Here pitch is the base frequency
      // in Hz, not a factor as in the shot or the explosion.
      for (int h = 1; h <= 6; ++h) v += std::sin(2 * kPi * pitch * h * t) / h;
      s[i] = 0.4 * v + 0.15 * n.Next();
    }
  } else if (kind == "click") {
    AddNoiseBurst(s, 0, 0.004, 8000, 0.7, n);
    AddSine(s, 0, 1800 * pitch, 1800 * pitch, 0.006, 0.5);
  } else if (kind == "beep" || kind == "tone") {
    // Pitch is in Hz here too. A "tone" of 440 fades out and gets a second, softer note at 660; a
    // "beep" holds its strength, and its second note has level 0.
    AddSine(s, 0, pitch, pitch, kind == "tone" ? seconds / 2 : 0, 0.6);
    AddSine(s, 0, pitch * 1.5, pitch * 1.5, kind == "tone" ? seconds / 3 : 0, kind == "tone" ? 0.3 : 0);
  } else if (kind == "refused") {
    AddSine(s, 0, 300, 300, 0, 0.5);
    // The lower note enters halfway and sounds together with the first one, which runs to the end.
    AddSine(s, s.size() / 2, 200, 200, 0, 0.5);
  } else if (kind == "whistle") {
    AddSine(s, 0, 1800 * pitch, 500 * pitch, 0, 0.5);
  } else if (kind == "ricochet") {
    AddSine(s, 0, 2500, 900, 0.2, 0.6);
    AddNoiseBurst(s, 0, 0.02, 7000, 0.5, n);
  } else if (kind == "thud") {
    AddSine(s, 0, 120 * pitch, 70 * pitch, 0.06, 0.8);
    AddNoiseBurst(s, 0, 0.03, 1500, 0.4, n);
  } else if (kind == "noise") {
    AddNoiseBurst(s, 0, seconds / 3, 2500 * pitch, 0.7, n);
  } else if (kind != "silence") {
    // "silence" passes through with its blank buffer; any other unknown word stops the kit.
    throw kit::Failure("unknown sound kind \"" + kind + "\"");
  }
  return s;
}

// Fades the ends so nothing clicks, scales to the level and makes 16-bit samples.
BankSound ToBank(std::vector<double> s, double level, bool loop) {
  double peak = 0;
  for (double v : s) peak = std::max(peak, std::fabs(v));
  // Scales by the loudest sample: level 0.7 puts the peak at 21000. A silent buffer has peak 0 and
  // gets scale 0, which avoids a division by zero.
  const double scale = peak > 0 ? level * 30000.0 / peak : 0.0;
  // The fade lasts 110 samples (5 ms), or a quarter of a very short sound. Loops get none, as it
  // would be heard as a dip at each repeat.
  const size_t fade = loop ? 0 : std::min<size_t>(s.size() / 4, kRate / 200);
  BankSound b;
  b.samples.resize(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    double v = s[i] * scale;
    if (fade && i < fade) v *= double(i) / fade;
    if (fade && i >= s.size() - fade) v *= double(s.size() - 1 - i) / fade;
    // A level above about 1.09 would pass the 16-bit range, so the value is clamped before the
    // cast.
    const auto q = static_cast<int16_t>(std::clamp(std::lround(v), -32767L, 32767L));
    // Low byte first, the same order in which ReadWav takes speech samples over.
    b.samples[2 * i] = uint8_t(q);
    b.samples[2 * i + 1] = uint8_t(uint16_t(q) >> 8);
  }
  return b;
}

std::string Trim(std::string s) {
  const auto a = s.find_first_not_of(" \t\r");
  const auto z = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, z - a + 1);
}

// Lines may stand in any order because the map sorts them by entry number. When two lines cover
// the same entry, the later one wins.
std::vector<BankSound> Effects(const std::filesystem::path& file) {
  std::istringstream in(kit::ReadText(file));
  std::map<int, BankSound> entries;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    // The names must go before the fields are read, or the bracket would be taken for the sound
    // kind.
    kit::TakeIdNames(&line, file.string() + ":" + std::to_string(n));
    std::istringstream ls(line);
    std::string range, kind;
    double seconds = 0, pitch = 0, level = 0;
    if (!(ls >> range)) continue;
    if (!(ls >> kind >> seconds >> pitch >> level) || seconds <= 0 || seconds > 10)
      throw kit::Failure(file.string() + ":" + std::to_string(n) + ": expected range kind seconds pitch level");
    int first = 0, last = 0;
    // "7" fills one field and stands for 7-7; "3-5" fills both.
    if (std::sscanf(range.c_str(), "%d-%d", &first, &last) == 1) last = first;
    if (first < 0 || last < first || last > 500)
      throw kit::Failure(file.string() + ":" + std::to_string(n) + ": bad range");
    // Entries of one range are variations: in 3-5, entry 5 is 14% longer and 10% higher than entry
    // 3. The entry number seeds the noise, so they differ there too.
    for (int i = first; i <= last; ++i)
      entries[i] =
          ToBank(Effect(kind, seconds * (1.0 + 0.07 * (i - first)), pitch * (1.0 + 0.05 * (i - first)), uint32_t(i)),
                 level, kind == "engine");
  }
  std::vector<BankSound> bank;
  for (auto& [i, s] : entries) {
    // The bank is indexed by position, so a gap would shift all later sounds. Entries 0, 1 and 3
    // fail with entry 2 missing.
    if (i != int(bank.size()))
      throw kit::Failure(file.string() + ": entry " + std::to_string(bank.size()) + " missing");
    bank.push_back(std::move(s));
  }
  return bank;
}

// Counts semitones from A4 at 440 Hz. C4 is 9 below it, which gives about 261.6 Hz; A5 is 12 above
// and gives 880.
double NoteHz(const std::string& name) {
  static const std::map<char, int> semis = {{'C', -9}, {'D', -7}, {'E', -5}, {'F', -4}, {'G', -2}, {'A', 0}, {'B', 2}};
  if (name.size() < 2 || !semis.count(name[0])) throw kit::Failure("bad note " + name);
  size_t at = 1;
  int semi = semis.at(name[0]);
  if (name[at] == '#') ++semi, ++at;
  const int octave = std::atoi(name.c_str() + at);
  return 440.0 * std::pow(2.0, (semi + 12 * (octave - 4)) / 12.0);
}

// Each line is one tune: its entry number, its tempo, then notes as name:beats. Entry numbers must
// run 0, 1, 2 in file order, as they are also the positions in the bank.
std::vector<BankSound> Music(const std::filesystem::path& file) {
  std::istringstream in(kit::ReadText(file));
  std::vector<BankSound> bank;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream ls(line);
    int entry = 0, bpm = 0;
    if (!(ls >> entry)) continue;
    if (!(ls >> bpm) || bpm <= 0 || entry != int(bank.size()))
      throw kit::Failure(file.string() + ":" + std::to_string(n) + ": expected entry (in order) and tempo");
    std::vector<std::pair<double, double>> notes;  // Hz (0 rest), seconds
    std::string tok;
    double total = 0;
    while (ls >> tok) {
      const auto colon = tok.find(':');
      if (colon == std::string::npos) throw kit::Failure(file.string() + ":" + std::to_string(n) + ": bad note " + tok);
      // Beats to seconds: "A4:2" at 120 beats a minute lasts one second.
      const double secs = std::atof(tok.c_str() + colon + 1) * 60.0 / bpm;
      const std::string name = tok.substr(0, colon);
      notes.push_back({name == "R" ? 0.0 : NoteHz(name), secs});
      total += secs;
    }
    std::vector<double> s = Blank(total);
    size_t at = 0;
    for (auto [hz, secs] : notes) {
      const size_t len = size_t(secs * kRate);
      // A rest has 0 Hz and writes nothing, but the position below still moves on by its length.
      for (size_t i = 0; i < len && at + i < s.size() && hz > 0; ++i) {
        const double t = double(i) / kRate;
        // A rise over 20 ms keeps the start of a note from clicking; after that it dies away.
        const double env = std::min(1.0, t * 50) * std::exp(-t * 1.5);
        // The note itself, the octave above and the octave below. The weights add up to 1.
        s[at + i] += env * (0.6 * std::sin(2 * kPi * hz * t) + 0.25 * std::sin(4 * kPi * hz * t) +
                            0.15 * std::sin(2 * kPi * hz / 2 * t));
      }
      at += len;
    }
    // Marked as a loop, so the ends are not faded.
    bank.push_back(ToBank(std::move(s), 0.7, true));
  }
  if (bank.empty()) throw kit::Failure(file.string() + ": no music");
  return bank;
}

// The samples of a 16-bit mono WAV file at 22,050 Hz.
BankSound ReadWav(const std::filesystem::path& path) {
  const std::string d = kit::ReadText(path);
  // The casts to uint8_t keep bytes above 127 from turning negative where char is signed.
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 | uint32_t(uint8_t(d[at + 2])) << 16 |
           uint32_t(uint8_t(d[at + 3])) << 24;
  };
  auto u16 = [&](size_t at) { return uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8); };
  if (d.size() < 12 || d.compare(0, 4, "RIFF") || d.compare(8, 4, "WAVE"))
    throw kit::Failure(path.string() + ": not WAV");
  BankSound b;
  bool fmt = false;
  // Walks the chunks, each with a 4-byte id and a 4-byte size before its content. Unknown chunks
  // are skipped.
  for (size_t at = 12; at + 8 <= d.size();) {
    const std::string id = d.substr(at, 4);
    size_t size = u32(at + 4);
    // Asks for uncompressed samples (format 1), one channel, the kit's rate and 16 bits. The
    // length test covers the 8-byte head and the 16 bytes read here.
    if (id == "fmt " && at + 24 <= d.size()) {
      fmt = u16(at + 8) == 1 && u16(at + 10) == 1 && u32(at + 12) == kRate && u16(at + 22) == 16;
    } else if (id == "data") {
      // The size in the head may exceed what the file holds, so it is cut to the bytes present,
      // then to whole 2-byte samples.
      size = std::min(size, d.size() - at - 8) & ~size_t(1);
      // The format has to come before the samples; a data chunk met first fails here as well.
      if (!fmt) throw kit::Failure(path.string() + ": not 16-bit mono at 22050 Hz");
      b.samples.assign(d.begin() + long(at + 8), d.begin() + long(at + 8 + size));
      return b;
    }
    // Chunks start at even offsets, so an odd size is followed by one padding byte.
    at += 8 + size + (size & 1);
  }
  throw kit::Failure(path.string() + ": no samples");
}

// Has espeak-ng write the line to a WAV file, reads it back and deletes it. The file name is the
// same for each call, so calls sharing a folder must not overlap.
BankSound Speak(const std::string& text, const std::string& voice, const std::filesystem::path& tmp) {
  const std::filesystem::path wav = tmp / "line.wav";
  // The text goes between single quotes in the shell command, so quotes and backslashes are left
  // out: "don't" is spoken from "dont".
  std::string quoted;
  for (char c : text)
    if (c != '\'' && c != '\\') quoted += c;
  const std::string cmd = "espeak-ng -s 165 -v " + voice + " -w '" + wav.string() + "' '" + quoted + "'";
  if (std::system(cmd.c_str()) != 0) throw kit::Failure("espeak-ng failed (is it installed?): " + cmd);
  BankSound b = ReadWav(wav);
  std::filesystem::remove(wav);
  if (b.samples.empty()) throw kit::Failure("espeak-ng gave no sound for \"" + text + "\"");
  return b;
}

struct VoiceLine {
  int entry;
  std::string english, german;
};

std::vector<VoiceLine> Voices(const std::filesystem::path& file) {
  std::istringstream in(kit::ReadText(file));
  std::vector<VoiceLine> lines;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    if (Trim(line).empty()) continue;
    const auto a = line.find('|');
    // With no first bar, b takes over npos, so the single test below catches either missing bar. A
    // third bar would stay in the German text.
    const auto b = a == std::string::npos ? a : line.find('|', a + 1);
    if (b == std::string::npos)
      throw kit::Failure(file.string() + ":" + std::to_string(n) + ": expected entry | English | German");
    lines.push_back(
        {std::atoi(line.substr(0, a).c_str()), Trim(line.substr(a + 1, b - a - 1)), Trim(line.substr(b + 1))});
  }
  return lines;
}

void WriteBank(const kit::Context& ctx, const char* name, const std::vector<BankSound>& sounds) {
  const std::vector<uint8_t> bytes = snd_BuildBank(sounds);
  kit::WriteFile(ctx.install / "LocalFX" / name, bytes.data(), bytes.size());
}

void WriteSound(const kit::Context& ctx) {
  // Checked first, so a missing program stops the step before any bank is synthesised or written.
  if (std::system("command -v espeak-ng >/dev/null 2>&1") != 0)
    throw kit::Failure("espeak-ng is not installed: it speaks the voice lines (scripts/deps.sh installs it)");
  const std::vector<BankSound> effects = Effects(ctx.source / "sound" / "effects.txt");
  WriteBank(ctx, "Sound.sfx", effects);
  WriteBank(ctx, "Music.sfx", Music(ctx.source / "sound" / "music.txt"));

  const std::vector<VoiceLine> lines = Voices(ctx.source / "sound" / "voices.txt");
  const std::filesystem::path tmp = ctx.install / "LocalFX";
  struct VoiceBank {
    const char* file;
    const char* voice;
    bool german;
  };
  const VoiceBank banks[] = {
      {"ERusVox.sfx", "en+m3", false}, {"EGerVox.sfx", "en+m7", false}, {"GGerVox.sfx", "de", true}};
  for (const auto& vb : banks) {
    // Each voice bank starts as a full copy of the effects, and spoken lines replace single
    // entries. A voice line therefore needs an entry that exists in effects.txt, and entries
    // without one keep their effect.
    std::vector<BankSound> sounds = effects;
    for (const auto& l : lines) {
      if (l.entry < 0 || l.entry >= int(sounds.size()))
        throw kit::Failure("voice entry " + std::to_string(l.entry) + " outside the bank");
      // The flag picks the text column and the voice is set apart from it: EGerVox.sfx speaks the
      // English text with a voice of its own.
      sounds[size_t(l.entry)] = Speak(vb.german ? l.german : l.english, vb.voice, tmp);
    }
    WriteBank(ctx, vb.file, sounds);
  }
}

const kit::Step step("sound banks", 60, &WriteSound);

}  // namespace
