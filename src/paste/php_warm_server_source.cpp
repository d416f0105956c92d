/*
 * Supplies the warm PHP server's PHP code as one raw string for "php -r". The server loop waits on
 * descriptor 3 and reaps ended children before each poll. It answers each request with "S <id>
 * <pid>" after forking. It sends "F <id>" when the message did not carry exactly three descriptors
 * or the fork failed, and "E ..." once the child is reaped. The forked child leaves the loop by
 * break, moves the two pipes onto descriptors 1 and 2, reads its request, rebuilds $argv and the
 * request times, and includes the script through the vorozo-run stream wrapper.
 */
#include "paste/php_warm_server_source.h"

namespace vorozo {

// Run as "php -r", like the runs it serves, so that what they inherit from
// it ($argv[0], $_SERVER, the -d settings) is what php -r gives. It defines
// no function and no constant, and one class (the source of a run's code);
// its variables are unset before a run's code starts, and a run's code is
// included under the name php -r gives its code, so that messages, traces,
// __FILE__ and __DIR__ read as they do in a plain run.
const char *phpWarmServerSource()
{
    // The control buffer is read as a 16-byte header (a 64-bit length, then 32-bit level and type)
    // followed by 32-bit descriptors, which recvmsg asks for close-on-exec. The parent closes its
    // copies whether or not it forked. Parent and child both call posix_setpgid, so the group
    // exists whichever runs first. Request fields split on NUL bytes: working directory, script,
    // then arguments. For "/tmp\0echo 1;\0a\0b" the child runs "<?php echo 1;" in /tmp, with $argv
    // holding $argv[0], "a" and "b", and $argc 3.
    return R"php(
// Fork server of warm PHP runs. Requests arrive on fd 3 (a SOCK_SEQPACKET
// socket): a run id with three descriptors (the request text, standard
// output, standard error). For each one a child is forked from this clean
// process; it reports "S <id> <pid>" at the fork and "E <id> X <status>" or
// "E <id> K <signal>" once reaped. End of file on fd 3 ends the server.
if (!function_exists('pcntl_fork') || !function_exists('posix_setpgid') || !class_exists('FFI', false)) {
    exit(3);
}
try {
    $vorozoC = FFI::cdef('
        struct iovec { void *iov_base; unsigned long iov_len; };
        struct msghdr { void *msg_name; unsigned int msg_namelen; struct iovec *msg_iov; unsigned long msg_iovlen;
                        void *msg_control; unsigned long msg_controllen; int msg_flags; };
        struct pollfd { int fd; short events; short revents; };
        long recvmsg(int, struct msghdr *, int);
        long send(int, const void *, unsigned long, int);
        int poll(struct pollfd *, unsigned long, int);
        int dup2(int, int);
        int close(int);');
} catch (Throwable) {
    exit(3);
}

// The source of a run, read by include under the name php -r gives its code.
final class VorozoRunSource
{
    public static string $code = '';
    public $context;
    private int $at = 0;

    public function stream_open($path, $mode, $options, &$openedPath)
    {
        $openedPath = 'Command line code';
        return true;
    }

    public function stream_read($count)
    {
        $chunk = (string)substr(self::$code, $this->at, $count);
        $this->at += strlen($chunk);
        return $chunk;
    }

    public function stream_eof()
    {
        return $this->at >= strlen(self::$code);
    }

    public function stream_stat()
    {
        return [];
    }

    public function stream_set_option($option, $arg1, $arg2)
    {
        return false;
    }
}
stream_wrapper_register('vorozo-run', VorozoRunSource::class);

$vorozoSend = static function (string $text) use ($vorozoC) {
    $vorozoC->send(3, $text, strlen($text), 0x4000 /* MSG_NOSIGNAL */);
};
$vorozoRuns = [];  // pid => run id
$vorozoPoll = $vorozoC->new('struct pollfd');
$vorozoPoll->fd = 3;
$vorozoPoll->events = 1;  // POLLIN
$vorozoIov = $vorozoC->new('struct iovec');
$vorozoText = $vorozoC->new('char[64]');
$vorozoControl = $vorozoC->new('char[64]');
$vorozoMessage = $vorozoC->new('struct msghdr');
$vorozoSend('ready');
while (true) {
    while (($vorozoPid = pcntl_waitpid(-1, $vorozoStatus, WNOHANG)) > 0) {
        if (isset($vorozoRuns[$vorozoPid])) {
            $vorozoSend(pcntl_wifsignaled($vorozoStatus)
                ? "E {$vorozoRuns[$vorozoPid]} K " . pcntl_wtermsig($vorozoStatus)
                : "E {$vorozoRuns[$vorozoPid]} X " . pcntl_wexitstatus($vorozoStatus));
            unset($vorozoRuns[$vorozoPid]);
        }
    }
    // While runs go on, look for their ends every millisecond.
    if ($vorozoC->poll(FFI::addr($vorozoPoll), 1, $vorozoRuns ? 1 : -1) <= 0)
        continue;
    $vorozoIov->iov_base = FFI::addr($vorozoText);
    $vorozoIov->iov_len = 64;
    $vorozoMessage->msg_iov = FFI::addr($vorozoIov);
    $vorozoMessage->msg_iovlen = 1;
    $vorozoMessage->msg_control = FFI::addr($vorozoControl);
    $vorozoMessage->msg_controllen = 64;
    $vorozoMessage->msg_flags = 0;
    $vorozoLength = $vorozoC->recvmsg(3, FFI::addr($vorozoMessage), 0x40000000 /* MSG_CMSG_CLOEXEC */);
    if ($vorozoLength == 0)
        exit(0);  // Vorozo has gone
    if ($vorozoLength < 0)
        continue;
    $vorozoId = FFI::string($vorozoText, $vorozoLength);
    $vorozoFds = [];
    if ($vorozoMessage->msg_controllen >= 16) {
        $vorozoHeader = unpack('Qlength/llevel/ltype', FFI::string($vorozoControl, 16));
        if ($vorozoHeader['level'] == 1 && $vorozoHeader['type'] == 1)  // SOL_SOCKET, SCM_RIGHTS
            $vorozoFds = array_values(unpack('l*', FFI::string($vorozoControl + 16, $vorozoHeader['length'] - 16)));
    }
    $vorozoPid = count($vorozoFds) == 3 ? pcntl_fork() : -1;
    if ($vorozoPid == 0)
        break;
    foreach ($vorozoFds as $vorozoFd)
        $vorozoC->close($vorozoFd);
    if ($vorozoPid < 0) {
        $vorozoSend("F $vorozoId");
        continue;
    }
    posix_setpgid($vorozoPid, $vorozoPid);
    $vorozoRuns[$vorozoPid] = $vorozoId;
    $vorozoSend("S $vorozoId $vorozoPid");
}

// The child: one run, set up as php -r would start it.
posix_setpgid(0, 0);
$vorozoC->close(3);
[$vorozoRequest, $vorozoOut, $vorozoErr] = $vorozoFds;
$vorozoC->dup2($vorozoOut, 1);
$vorozoC->dup2($vorozoErr, 2);
$vorozoC->close($vorozoOut);
$vorozoC->close($vorozoErr);
$vorozoHandle = fopen("php://fd/$vorozoRequest", 'rb');
$vorozoFields = explode("\0", stream_get_contents($vorozoHandle, -1, 0));
fclose($vorozoHandle);
$vorozoC->close($vorozoRequest);
@chdir(array_shift($vorozoFields));
VorozoRunSource::$code = '<?php ' . array_shift($vorozoFields);
$argv = array_merge([$argv[0]], $vorozoFields);
$argc = count($argv);
$_SERVER['argv'] = $argv;
$_SERVER['argc'] = $argc;
$_SERVER['REQUEST_TIME_FLOAT'] = microtime(true);
$_SERVER['REQUEST_TIME'] = (int)$_SERVER['REQUEST_TIME_FLOAT'];
unset($vorozoC, $vorozoSend, $vorozoRuns, $vorozoPoll, $vorozoIov, $vorozoText, $vorozoControl, $vorozoMessage,
      $vorozoPid, $vorozoStatus, $vorozoLength, $vorozoId, $vorozoFds, $vorozoFd, $vorozoHeader, $vorozoRequest,
      $vorozoOut, $vorozoErr, $vorozoHandle, $vorozoFields);
try {
    include 'vorozo-run://';
} catch (Throwable $vorozoThrown) {
    // Uncaught, as with php -r: reported without the frame of the include.
    (static function (Throwable $thrown) {
        for (; $thrown; $thrown = $thrown->getPrevious()) {
            $trace = new ReflectionProperty($thrown instanceof Exception ? Exception::class : Error::class, 'trace');
            $frames = $trace->getValue($thrown);
            $last = end($frames);
            if ($last && ($last['function'] ?? '') == 'include' && !isset($last['class']))
                $trace->setValue($thrown, array_slice($frames, 0, -1));
        }
    })($vorozoThrown);
    throw $vorozoThrown;
}
)php";
}

}  // namespace vorozo
