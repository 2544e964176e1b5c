// The static operations (and the C interface's stateless functions) may run on any number
// of threads at once, and separate instances are independent: eight threads run every
// operation of a family at the same moment on shared input (one instance of their own
// each, for the instance classes), and every result must equal the one computed on a
// single thread. Run under ThreadSanitizer by the tsan preset.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <zelencrypt/ZelEncrypt.h>

#include "support/Families.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

// StartLine opens only after exactly this many threads have called Wait, so the test must start
// kThreads threads, no fewer, or all of them block for good.
constexpr int kThreads = 8;
// Each thread runs its whole job list this many times, on the same instances each time. A job on
// an instance must therefore give the same outcome on its sixth run as on its first.
constexpr int kRounds = 6;

// One operation on the shared input, its outcome as text: result code, lengths and bytes.
using Job = std::function<std::string()>;
// Builds the jobs of one thread (thread -1: the single-threaded reference run). Static
// families ignore the thread; instance families make that thread's own instance.
using JobMaker = std::function<std::vector<Job>(int thread)>;

// The test calls jobs nine times, with -1 and then 0 to 7, and compares results by index. Each
// call must therefore return the same operations in the same order, whatever thread number it
// gets.
struct Family {
  std::string name;
  JobMaker jobs;
};

// GoogleTest prints the parameter when a test fails; a std::function has no readable form, so the
// name stands for the whole family.
void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }

// Builds "result/length/filler:" followed by the bytes in hex. A failed call, or a null output,
// leaves just the part up to the colon, so error codes and lengths are still compared. The length
// is widened before 1 is added, so the sum cannot wrap at 32 bits.
std::string Outcome(int result, const char* output, unsigned int length, unsigned int filler = 0) {
  std::string s = std::to_string(result) + "/" + std::to_string(length) + "/" + std::to_string(filler) + ":";
  // The terminating byte is part of the contract.
  if (result == RESULT_OK && output != nullptr) s += ToHex(output, static_cast<std::size_t>(length) + 1);
  return s;
}

// The shared input of every thread: read only, exactly sized.
const Bytes& Input() {
  // A function-local static is built once, on first use, and lives until the program ends. The
  // reference run has used it before any thread starts, and jobs may keep raw pointers into it.
  static const Bytes input = Pattern(1000, 77);
  return input;
}
const Bytes kAesKey = FromHex("2b3f4c92420bce57e3989dce43c2c7c5");
// 24 bytes, three different 8-byte keys in a row. One key serves all the DES variants, because
// each reads only its leading 8, 16 or 24 bytes.
const Bytes kDesKey = FromHex("0123456789abcdef23456789abcdef01456789abcdef0123");

// Starts all threads at once so that the calls really overlap.
class StartLine {
 public:
  // Each arrival is counted under the lock, and the eighth sets go_ and wakes the others. go_ is
  // never set back, so a StartLine serves for one start only.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (++waiting_ == kThreads) {
      go_ = true;
      cv_.notify_all();
    }
    // The predicate covers two cases: a spurious wake-up goes back to sleep, and the last thread,
    // which has just set go_ itself, passes without waiting for a notification that has already
    // been sent.
    cv_.wait(lock, [&] { return go_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int waiting_ = 0;
  bool go_ = false;
};

class Concurrency : public ::testing::TestWithParam<Family> {};

TEST_P(Concurrency, EightThreadsGiveTheSingleThreadedResults) {
  const Family& family = GetParam();
  std::vector<std::string> expected;
  // The reference outcomes are taken before any thread exists, each job run once and in order, so
  // expected[i] belongs to job i of every thread's list.
  for (const Job& job : family.jobs(-1)) expected.push_back(job());
  // With no jobs the loops below would do nothing and the test would pass without having compared
  // anything.
  ASSERT_FALSE(expected.empty());

  std::vector<std::vector<Job>> jobs;
  // All job lists are built here, on the main thread. Creating instances, filling the static
  // ciphertexts and the EXPECT checks inside the makers are therefore finished before the threads
  // start, which then only run jobs.
  for (int t = 0; t < kThreads; ++t) jobs.push_back(family.jobs(t));
  StartLine start;
  std::atomic<int> mismatches{0};
  std::mutex firstMutex;
  std::string first;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    // Everything else is shared by reference and outlives the threads, since they are joined
    // before the test ends.
    threads.emplace_back([&, t] {
      start.Wait();
      const std::size_t n = jobs[t].size();
      for (int round = 0; round < kRounds; ++round) {
        // Each thread walks the operations from its own starting point.
        for (std::size_t k = 0; k < n; ++k) {
          // Shifts the start by three jobs per thread, so that different operations overlap, and
          // still runs each job once per round. With 12 jobs, thread 5 starts at 15 % 12 = 3, goes
          // on to 11 and ends with 0 to 2.
          const std::size_t i = (k + static_cast<std::size_t>(t) * 3) % n;
          const std::string got = jobs[t][i]();
          if (got != expected[i]) {
            // fetch_add returns the count before the addition, so only one thread ever sees 0 and
            // writes the message. Later mismatches are only counted.
            if (mismatches.fetch_add(1) == 0) {
              std::lock_guard<std::mutex> lock(firstMutex);
              first = "operation " + std::to_string(i) + " on thread " + std::to_string(t) + ": " + got +
                      " instead of " + expected[i];
            }
          }
        }
      }
    });
  }
  // Joining comes before first is read: after it no thread can still be writing the message, so
  // the line below needs no lock.
  for (auto& th : threads) th.join();
  EXPECT_EQ(0, mismatches.load()) << first;
}

// CZelAES: all sixteen operations; the decrypting ones on ciphertext made beforehand.
std::vector<Job> AesJobs(int) {
  // Ciphertexts of the shared input, one per mode, made once on this thread.
  static const std::vector<Bytes> cipherTexts = [] {
    std::vector<Bytes> out;
    for (const AesMode& m : kAesModes) {
      Output o;
      unsigned int length = 0, filler = 0;
      // A failed encryption ends the list early. The at(i) below then throws for the missing mode
      // instead of reading past the end.
      if (m.shortCipher(Input().data(), 1000, o.slot(), length, filler) != RESULT_OK) return out;
      out.push_back(o.Take(length));
    }
    return out;
  }();
  std::vector<Job> jobs;
  for (std::size_t i = 0; i < std::size(kAesModes); ++i) {
    const AesMode& m = kAesModes[i];
    // Refers to an element of the static vector, not to a local copy, so jobs that capture ct by
    // reference can use it long after this function has returned.
    const Bytes& ct = cipherTexts.at(i);
    const auto ctLength = static_cast<unsigned int>(ct.size());
    // What encryption added to the 1000 input bytes, which decryption has to take off again. A
    // mode that keeps the length gives 0; one that rounds up to whole 16-byte blocks gives 1008 -
    // 1000 = 8.
    const unsigned int filler = ctLength - 1000;
    // m is captured by value, so the job carries its own copy of the table row with the function
    // pointers.
    jobs.push_back([m] {
      Output o;
      unsigned int length = 0, f = 0;
      const int r = m.cipher(Input().data(), 1000, AES_PKCS_PADDING, kAesKey.data(), o.slot(), length, f);
      return Outcome(r, o.get(), length, f);
    });
    jobs.push_back([m] {
      Output o;
      unsigned int length = 0, f = 0;
      const int r = m.shortCipher(Input().data(), 1000, o.slot(), length, f);
      return Outcome(r, o.get(), length, f);
    });
    jobs.push_back([m, &ct, ctLength, filler] {
      Output o;
      unsigned int length = 0;
      const int r = m.invCipher(ct.data(), ctLength, filler, AES_DEFAULT_PADDING, kAesKey.data(), o.slot(), length);
      return Outcome(r, o.get(), length);
    });
    jobs.push_back([m, &ct, ctLength, filler] {
      Output o;
      unsigned int length = 0;
      const int r = m.shortInvCipher(ct.data(), ctLength, filler, o.slot(), length);
      return Outcome(r, o.get(), length);
    });
    // The block modes' exact decryption, on the same ciphertext.
    if (m.shortInvCipherExact == nullptr) continue;
    jobs.push_back([m, &ct, ctLength] {
      Output o;
      unsigned int length = 0;
      const int r = m.shortInvCipherExact(ct.data(), ctLength, o.slot(), length);
      return Outcome(r, o.get(), length);
    });
  }
  return jobs;
}

// CZelDES: the six operations with a key and the six without.
std::vector<Job> DesJobs(int) {
  std::vector<Job> jobs;
  for (const DesVariant& v : kDesVariants) {
    jobs.push_back([v] {
      Output o;
      unsigned int length = 0, f = 0;
      // 997 bytes do not fill whole 8-byte blocks, so the rounding is exercised too: the length
      // becomes 1000 and the filler count 3.
      const int r = v.cipher(Input().data(), 1000 - 3, kDesKey.data(), o.slot(), length, f);
      return Outcome(r, o.get(), length, f);
    });
    jobs.push_back([v] {
      Output o;
      unsigned int length = 0, f = 0;
      const int r = v.shortCipher(Input().data(), 1000 - 3, o.slot(), length, f);
      return Outcome(r, o.get(), length, f);
    });
    // The shared input read as ciphertext: any bytes decrypt.
    jobs.push_back([v] {
      Output o;
      unsigned int length = 0;
      // 1000 bytes are 125 whole blocks, so no zero completion takes place, and the filler count
      // of 5 leaves 995 bytes of output.
      const int r = v.invCipher(Input().data(), 1000, 5, kDesKey.data(), o.slot(), length);
      return Outcome(r, o.get(), length);
    });
    jobs.push_back([v] {
      Output o;
      unsigned int length = 0;
      const int r = v.shortInvCipher(Input().data(), 1000, 5, o.slot(), length);
      return Outcome(r, o.get(), length);
    });
  }
  return jobs;
}

// The digests (own one-shot and through Crypto++) and the CRC-16.
std::vector<Job> DigestJobs(int) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(Input().data());
  const char* text = Input().data();
  std::vector<Job> jobs;
  // The lengths sit on edges of hashes with 64-byte blocks, such as MD5 and SHA-1: the empty
  // message, 55 bytes as the longest that fits one block with its padding (55 + 1 + 8 = 64), a
  // full block whose padding needs a second one, and a message of many blocks.
  for (unsigned int length : {0u, 55u, 64u, 1000u}) {
    for (const DigestKind& d : kDigestKinds) {
      jobs.push_back([d, bytes, length] {
        unsigned char* digest = nullptr;
        const unsigned int size = d.bytes(bytes, length, &digest);
        const std::string s = ToHex(reinterpret_cast<const char*>(digest), size);
        // The digest arrives in an array that the caller has to release; the hex text was copied
        // out first.
        delete[] digest;
        return s;
      });
      jobs.push_back([d, text, length] { return d.hex(text, length); });
      jobs.push_back([d, text, length] {
        Output o;
        const int r = d.hexOut(text, length, o.slot());
        // The text is read up to its zero byte, and only after a positive result, so the slot is
        // not read as a string when the call delivered none.
        return std::to_string(r) + (r > 0 ? std::string(o.get()) : "");
      });
      jobs.push_back([d, text, length] { return d.hexString(text, length); });
    }
    jobs.push_back([text, length] { return std::to_string(CZelCRC::CalcCRC16(text, 3, length)); });
  }
  return jobs;
}

// CZelHashStream: each thread feeds its own instances in pieces; UpdateCRC16 chains.
std::vector<Job> StreamJobs(int) {
  const char* text = Input().data();
  std::vector<Job> jobs;
  for (const DigestKind& d : kDigestKinds) {
    // The pieces run from single bytes over one that straddles block edges and one exact 64-byte
    // block to several blocks at once. 333 leaves a last piece of one byte, as 3 * 333 = 999.
    for (std::size_t piece : {1u, 7u, 64u, 333u}) {
      // A shared_ptr because std::function needs a copyable callable. The instance lives as long
      // as a copy of its job does, and the deleter passes the address of its own parameter, since
      // FreeInstance takes a pointer to the pointer.
      auto hash = std::shared_ptr<CZelHashStream>(CZelHashStream::CreateInstance(d.algorithm),
                                                  [](CZelHashStream* h) { CZelHashStream::FreeInstance(&h); });
      jobs.push_back([hash, text, piece] {
        for (std::size_t at = 0; at < 1000; at += piece)
          hash->Update(text + at, std::min<std::size_t>(piece, 1000 - at));
        // The next round feeds the same instance again, so the comparison holds only if FinalHex
        // leaves it at the start of a new message.
        return hash->FinalHex();
      });
    }
  }
  jobs.push_back([text] {
    unsigned short crc = 0;
    // Each call takes the value the previous one returned. 1000 is a multiple of 100, so no piece
    // needs to be cut short.
    for (std::size_t at = 0; at < 1000; at += 100) crc = CZelCRC::UpdateCRC16(crc, text + at, 100);
    return std::to_string(crc);
  });
  return jobs;
}

// CZelAESStream and CZelDESStream: each thread its own instances, fed in pieces.
std::vector<Job> CipherStreamJobs(int) {
  const char* text = Input().data();
  // Update and Final over 1000 bytes in pieces of 37, into one buffer.
  const auto feed = [text](auto& s) {
    // 100 bytes more than the input, as room for what padding adds at the end.
    std::string out(1100, '\0');
    std::size_t at = 0, written = 0, filler = 0;
    // 37 is no multiple of 8 or 16, so blocks are split between calls and the stream has to carry
    // bytes over. After 27 pieces, 999 bytes, the last piece is a single byte.
    for (std::size_t in = 0; in < 1000; in += 37) {
      const std::size_t n = std::min<std::size_t>(37, 1000 - in);
      if (s->Update(text + in, n, &out[at], out.size() - at, written) != RESULT_OK) return std::string("refused");
      // written is set anew by each call, so it is added to the position at once; the next call
      // then writes behind it and is told only the space that is left.
      at += written;
    }
    // Final writes behind the last Update output, so the result is the first at + written bytes of
    // the buffer.
    const int r = s->Final(&out[at], out.size() - at, written, filler);
    return std::to_string(r) + ToHex(out.data(), at + written) + std::to_string(filler);
  };
  std::vector<Job> jobs;
  for (const AesMode& m : kAesModes) {
    CZelAESStream* made = nullptr;
    EXPECT_EQ(RESULT_OK, CZelAESStream::CreateInstance(CIPHER_ENCRYPT, m.streamMode, AES_ZEROS_PADDING, 0, &made));
    auto s = std::shared_ptr<CZelAESStream>(made, [](CZelAESStream* p) { CZelAESStream::FreeInstance(&p); });
    // The stream is used again in every round, so a job matches the reference only if Final leaves
    // it ready for a new message. feed is copied, but holds nothing except the pointer to the
    // static input.
    jobs.push_back([s, feed] { return feed(s); });
  }
  for (const DesVariant& v : kDesVariants) {
    CZelDESStream* made = nullptr;
    EXPECT_EQ(RESULT_OK, CZelDESStream::CreateInstance(CIPHER_DECRYPT, v.streamVariant, 3, &made));
    auto s = std::shared_ptr<CZelDESStream>(made, [](CZelDESStream* p) { CZelDESStream::FreeInstance(&p); });
    jobs.push_back([s, feed] { return feed(s); });
  }
  return jobs;
}

// CZelBase64: the raw routines into the caller's buffer and both convenience pairs.
std::vector<Job> Base64Jobs(int) {
  // Being static, the text needs no capture in the jobs below. The reference run has made it
  // before the threads read it.
  static const std::string text = CZelBase64::Encode(Input().data(), 1000);
  std::vector<Job> jobs;
  jobs.push_back([] {
    // 1000 bytes are 333 groups of three and one byte over, so padded Base64 takes 334 * 4 = 1336
    // characters, and 1400 leaves room.
    std::string out(1400, '\0');
    unsigned long long length = 0;
    const int r = CZelBase64::BASE64_Encode(&out[0], Input().data(), out.size(), 1000, &length);
    return std::to_string(r) + (r == RB_OK ? out.substr(0, static_cast<std::size_t>(length)) : "");
  });
  jobs.push_back([] {
    // Four characters carry at most three bytes, so this is the upper bound: 1336 characters give
    // 1002. The true length, 1000, comes back in length.
    std::string out(text.size() / 4 * 3, '\0');
    unsigned long long length = 0;
    const int r = CZelBase64::BASE64_Decode(&out[0], text.data(), out.size(), text.size(), &length);
    return std::to_string(r) + (r == RB_OK ? ToHex(out.data(), static_cast<std::size_t>(length)) : "");
  });
  jobs.push_back([] {
    Output o;
    const int r = CZelBase64::Encode(Input().data(), 1000, o.slot());
    return std::to_string(r) + (r > 0 ? std::string(o.get()) : "");
  });
  // 999 is a multiple of three, so this text ends without padding, unlike that of the 1000-byte
  // jobs.
  jobs.push_back([] { return CZelBase64::Encode(Input().data(), 999); });
  jobs.push_back([] {
    Output o;
    const int r = CZelBase64::Decode(text.data(), static_cast<unsigned int>(text.size()), o.slot());
    // Zero counts as success here, as a decoded result may be empty. The extra byte brings the
    // terminating zero into the comparison.
    return std::to_string(r) + (r >= 0 ? ToHex(o.get(), static_cast<std::size_t>(r) + 1) : "");
  });
  jobs.push_back([] {
    // 1001 characters are 250 whole groups and one character over, so the input ends inside a
    // group. The job only asks that the answer be the same on every thread.
    const std::string bytes = CZelBase64::Decode(text.data(), 1001);
    return ToHex(bytes.data(), bytes.size());
  });
  return jobs;
}

// CZelAES128: one instance per thread, used by that thread alone.
std::vector<Job> Aes128Jobs(int) {
  std::shared_ptr<CZelAES128> aes(CZelAES128::CreateInstance(), [](CZelAES128* p) { CZelAES128::FreeInstance(&p); });
  // The object behind this pointer is const and shared by all threads. Nothing may write through
  // it: that would be undefined behaviour and a data race on the other jobs' input.
  auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(Input().data()));
  const auto* key = reinterpret_cast<const unsigned char*>(kAesKey.data());
  // Runs one call on this thread's instance, turns the n bytes it reports into hex and releases
  // the array. The captured shared_ptr keeps the instance alive in every job that copies run.
  auto run = [aes](auto&& call) {
    unsigned char* out = nullptr;
    const unsigned int n = call(*aes, &out);
    const std::string s = ToHex(reinterpret_cast<const char*>(out), n);
    delete[] out;
    return s;
  };
  std::vector<Job> jobs;
  // Less than one 16-byte block, exactly one, and 62 blocks with 7 bytes over.
  for (int length : {1, 16, 999}) {
    jobs.push_back(
        [=] { return run([&](CZelAES128& a, unsigned char** o) { return a.Cipher(data, length, key, 16, o); }); });
    jobs.push_back([=] { return run([&](CZelAES128& a, unsigned char** o) { return a.Cipher(data, length, o); }); });
    jobs.push_back(
        [=] { return run([&](CZelAES128& a, unsigned char** o) { return a.InvCipher(data, length, key, 7, o); }); });
    jobs.push_back([=] { return run([&](CZelAES128& a, unsigned char** o) { return a.InvCipher(data, length, o); }); });
  }
  return jobs;
}

// CZelRSA: one instance per thread, each importing the same key. Encryption is randomised,
// so what is compared is the decryption of a shared ciphertext, a round trip, and the
// getters.
const CZelRSA& SharedRsaKey() {
  // Generated once per process and kept until it ends, so all instances import the same numbers.
  // It is used only while job lists are built, never by the running threads.
  static const CZelRSA* key = CZelRSA::CreateInstance(1024);
  return *key;
}

std::vector<Job> RsaJobs(int) {
  const CZelRSA& key = SharedRsaKey();
  std::shared_ptr<CZelRSA> rsa(
      CZelRSA::CreateInstance(key.GetModulus(), key.GetPublicExponent(), key.GetPrivateExponent(), RSA_BIG_ENDIAN),
      [](CZelRSA* p) { CZelRSA::FreeInstance(&p); });
  // Ciphertexts of the shared input made once, on this thread, with the shared key.
  struct Sealed {
    Bytes cipherText;
    unsigned int filler = 0;
  };
  // Static because encryption is randomised: made once, the same ciphertext bytes reach every
  // thread and the reference run.
  static const std::vector<Sealed> sealed = [] {
    std::vector<Sealed> out;
    CZelRSA* maker = CZelRSA::CreateInstance(SharedRsaKey().GetModulus(), SharedRsaKey().GetPublicExponent(),
                                             SharedRsaKey().GetPrivateExponent(), RSA_BIG_ENDIAN);
    for (const RsaScheme& s : kRsaSchemes) {
      Output o;
      unsigned int length = 0;
      Sealed one;
      if ((maker->*s.cipher)(Input().data(), 300, o.slot(), length, one.filler) == RESULT_OK)
        one.cipherText = o.Take(length);
      // Added even when encryption failed, then with an empty ciphertext, so that sealed[i] stays
      // in step with kRsaSchemes[i].
      out.push_back(one);
    }
    CZelRSA::FreeInstance(&maker);
    return out;
  }();
  std::vector<Job> jobs;
  for (std::size_t i = 0; i < std::size(kRsaSchemes); ++i) {
    const RsaScheme& s = kRsaSchemes[i];
    const Sealed& c = sealed[i];
    jobs.push_back([rsa, s, &c] {
      Output o;
      unsigned int length = 0;
      const int r = ((*rsa).*s.invCipher)(c.cipherText.data(), static_cast<unsigned int>(c.cipherText.size()), c.filler,
                                          o.slot(), length);
      return Outcome(r, o.get(), length);
    });
    jobs.push_back([rsa, s, &c] {
      Output o;
      unsigned int length = 0;
      const int r = ((*rsa).*s.invCipherExact)(c.cipherText.data(), static_cast<unsigned int>(c.cipherText.size()),
                                               o.slot(), length);
      return Outcome(r, o.get(), length);
    });
    jobs.push_back([rsa, s] {
      Output sealedOut, opened;
      unsigned int length = 0, filler = 0, openedLength = 0;
      int r = ((*rsa).*s.cipher)(Input().data(), 100, sealedOut.slot(), length, filler);
      // Runs only if encryption succeeded; otherwise r keeps the first error and openedLength
      // stays 0. The ciphertext is left out of the outcome, because it differs on every call.
      if (r == RESULT_OK) r = ((*rsa).*s.invCipher)(sealedOut.get(), length, filler, opened.slot(), openedLength);
      return Outcome(r, opened.get(), openedLength, filler);
    });
  }
  jobs.push_back([rsa] {
    return rsa->GetModulus() + rsa->GetPrivateExponent() + std::to_string(rsa->GetModulusBitCount()) +
           std::to_string(rsa->GetPrivateExponentByteCount());
  });
  return jobs;
}

// The C interface: its stateless functions on shared input, and a context and a key object
// of each thread's own.
std::string COutcome(int result, unsigned char* output, std::size_t length, std::size_t filler = 0) {
  // Takes over output: the buffer is released here whatever the result, so a job must neither free
  // it nor use it afterwards.
  std::string s = std::to_string(result) + "/" + std::to_string(length) + "/" + std::to_string(filler) + ":";
  if (result == RESULT_OK) s += ToHex(reinterpret_cast<const char*>(output), length + 1);
  zel_free(output);
  return s;
}

std::vector<Job> CInterfaceJobs(int) {
  const unsigned char* key = reinterpret_cast<const unsigned char*>(kAesKey.data());
  const char* text = Input().data();
  std::vector<Job> jobs;
  for (const AesMode& m : kAesModes) {
    jobs.push_back([m, key, text] {
      unsigned char* out = nullptr;
      std::size_t length = 0, filler = 0;
      const int r = zel_aes_encrypt(m.cMode, ZEL_AES_ZEROS_PADDING, key, text, 999, &out, &length, &filler);
      return COutcome(r, out, length, filler);
    });
  }
  for (const DesVariant& v : kDesVariants) {
    jobs.push_back([v, text] {
      unsigned char* out = nullptr;
      std::size_t length = 0;
      const int r = zel_des_decrypt(v.cVariant, nullptr, text, 1000, 5, &out, &length);
      return COutcome(r, out, length);
    });
  }
  // Both functions have the same signature, so one loop covers encryption and decryption; the job
  // copies the function pointer.
  for (auto* aes128 : {&zel_aes128_encrypt, &zel_aes128_decrypt}) {
    jobs.push_back([aes128, key, text] {
      unsigned char* out = nullptr;
      std::size_t length = 0;
      const int r = aes128(key, text, 999, &out, &length);
      return COutcome(r, out, length);
    });
  }
  jobs.push_back([text] {
    unsigned char md5[16], sha1[20];
    const int r = zel_md5(text, 1000, md5) + zel_sha1(text, 999, sha1);
    return std::to_string(r) + ToHex(reinterpret_cast<char*>(md5), 16) + ToHex(reinterpret_cast<char*>(sha1), 20) +
           std::to_string(zel_crc16_update(zel_crc16(text, 500), text + 500, 500));
  });
  jobs.push_back([text] {
    char* encoded = nullptr;
    unsigned char* decoded = nullptr;
    std::size_t encodedLength = 0, decodedLength = 0;
    int r = zel_base64_encode(text, 1000, &encoded, &encodedLength);
    if (r == RESULT_OK) r = zel_base64_decode(encoded, encodedLength, &decoded, &decodedLength);
    // Released here because COutcome only frees the decoded buffer. The encoded length goes into
    // the filler field, so it is compared as well.
    zel_free(encoded);
    return COutcome(r, decoded, decodedLength, encodedLength);
  });
  std::shared_ptr<zel_sha1_ctx> sha1(
      [] {
        zel_sha1_ctx* ctx = nullptr;
        return zel_sha1_create(&ctx) == RESULT_OK ? ctx : nullptr;
      }(),
      &zel_sha1_free);
  jobs.push_back([sha1, text] {
    unsigned char digest[20];
    int r = RESULT_OK;
    // 15 pieces of 64 bytes and a last one of 40. The codes are OR-ed together, so a nonzero code
    // from one piece is not cleared by later successes.
    for (std::size_t at = 0; at < 1000; at += 64)
      r |= zel_sha1_update(sha1.get(), text + at, std::min<std::size_t>(64, 1000 - at));
    r |= zel_sha1_final(sha1.get(), digest);
    return std::to_string(r) + ToHex(reinterpret_cast<char*>(digest), 20);
  });
  const CZelRSA& shared = SharedRsaKey();
  std::shared_ptr<zel_rsa> rsa(
      [&shared] {
        zel_rsa* k = nullptr;
        return zel_rsa_import(shared.GetModulus().c_str(), shared.GetPublicExponent().c_str(),
                              shared.GetPrivateExponent().c_str(), &k) == RESULT_OK
                   ? k
                   : nullptr;
      }(),
      &zel_rsa_free);
  jobs.push_back([rsa, text] {
    unsigned char *sealed = nullptr, *opened = nullptr;
    std::size_t length = 0, filler = 0, openedLength = 0;
    int r = zel_rsa_encrypt(rsa.get(), ZEL_RSA_OAEP, text, 100, &sealed, &length, &filler);
    if (r == RESULT_OK) r = zel_rsa_decrypt_exact(rsa.get(), ZEL_RSA_OAEP, sealed, length, &opened, &openedLength);
    // The ciphertext belongs to this job and is freed once it has been decrypted; COutcome frees
    // opened. Only the decrypted text and the lengths are compared, since OAEP is randomised.
    zel_free(sealed);
    return COutcome(r, opened, openedLength, filler);
  });
  return jobs;
}

// The parameters hold only the maker functions. No instance or key is created until a test calls
// its maker, so nothing here depends on the order in which static objects are set up.
INSTANTIATE_TEST_SUITE_P(Families, Concurrency,
                         ::testing::Values(Family{"CZelAES", AesJobs}, Family{"CZelDES", DesJobs},
                                           Family{"Digests", DigestJobs}, Family{"CZelHashStream", StreamJobs},
                                           Family{"CipherStreams", CipherStreamJobs}, Family{"CZelBase64", Base64Jobs},
                                           Family{"CZelAES128", Aes128Jobs}, Family{"CZelRSA", RsaJobs},
                                           Family{"CInterface", CInterfaceJobs}),
                         [](const ::testing::TestParamInfo<Family>& info) { return info.param.name; });

}  // namespace
}  // namespace zeltest
