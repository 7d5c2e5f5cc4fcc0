// The stand-in player host's Flash audio player: one bar the size of the
// stage with a play/pause button on the left, a progress track with the
// elapsed time, and a mute button on the right.
//
// Its variables come from the query of its own address, as Flash hands them
// on: `soundFile` (the MP3 to play, up to the first "&"), and the look and
// behaviour keys below. A key introduced by "&amp;" instead of "&" arrives
// as "amp;key"; both spellings are read.
//
//   audioplayer.swf?soundFile=http://host/a.mp3&amp;bg=0xeeeeee&amp;loop=yes
//
// It streams the sound and plays it at once, and loops it, unless `autostart`
// or `loop` say "no". Looping runs without a gap: where the player can read
// decoded samples back from the sound (Sound.extract), it feeds them to the
// output ring-wise, so the end of the sound is followed by its first sample;
// elsewhere (Ruffle 0.6 has no extract) it lets the sound repeat itself from
// just past the decoder's warm-up (kLoopStartMs).
//
// It reports what it does through trace(), one line each, beginning with
// "audioplayer: ": the sound file it received, "playing <ms>" about twice a
// second while it plays, "paused", and "error <what>".

import flash.display.Sprite;
import flash.display.StageAlign;
import flash.display.StageScaleMode;
import flash.events.Event;
import flash.events.IOErrorEvent;
import flash.events.MouseEvent;
import flash.events.SampleDataEvent;
import flash.events.SecurityErrorEvent;
import flash.media.Sound;
import flash.media.SoundChannel;
import flash.media.SoundLoaderContext;
import flash.media.SoundTransform;
import flash.net.URLRequest;
import flash.text.TextField;
import flash.text.TextFormat;
import flash.utils.ByteArray;

class Colours {
	public var bg = 0xeeeeee;
	public var leftbg = 0xADADAD;
	public var lefticon = 0x333333;
	public var rightbg = 0xA3A3A3;
	public var rightbghover = 0x6E6E6E;
	public var righticon = 0x030303;
	public var righticonhover = 0xffffff;
	public var text = 0x666666;
	public var slider = 0x666666;
	public var track = 0xFFFFFF;
	public var border = 0x666666;
	public var loader = 0x999999;

	public function new() {}
}

class AudioPlayer extends Sprite {
	// Samples fed to the output per request; Flash asks for 2048 to 8192.
	static inline var kBlock = 4096;
	static inline var kReportEveryMs = 500;
	// Where each repeat of a looping sound begins: after its first granule
	// (576 samples at 44.1 kHz), which an MP3 decoder spends warming up and
	// which holds only the ramp of the first frame. Starting every repeat
	// from 0 leaves that much near-silence at each join.
	static inline var kLoopStartMs = 13;

	var params:Dynamic<String>;
	var colours = new Colours();
	var soundFile = "";
	var loop = true;
	var autostart = true;

	var sound:Sound;
	var channel:SoundChannel;
	var ring:Sound; // the gapless output, fed from `sound`
	var ringAt = 0.0; // the next sample of `sound` to hand out
	var playing = false;
	var pausedAt = 0.0; // ms into the sound where a pause stopped it
	var muted = false;
	var loadedFraction = 0.0;
	var lastReport = -1.0;
	var hoverRight = false;

	var leftButton = new Sprite();
	var rightButton = new Sprite();
	var bar = new Sprite();
	var time = new TextField();

	static function main() {
		var stage = flash.Lib.current.stage;
		stage.scaleMode = StageScaleMode.NO_SCALE;
		stage.align = StageAlign.TOP_LEFT;
		flash.Lib.current.addChild(new AudioPlayer());
	}

	public function new() {
		super();
		params = cast flash.Lib.current.loaderInfo.parameters;
		readParameters();
		for (child in [bar, leftButton, rightButton])
			addChild(child);
		time.selectable = false;
		time.mouseEnabled = false;
		time.defaultTextFormat = new TextFormat("_sans", 11, colours.text);
		addChild(time);
		leftButton.buttonMode = true;
		rightButton.buttonMode = true;
		leftButton.addEventListener(MouseEvent.CLICK, function(_) togglePlay());
		rightButton.addEventListener(MouseEvent.CLICK, function(_) toggleMute());
		rightButton.addEventListener(MouseEvent.ROLL_OVER, function(_) { hoverRight = true; draw(); });
		rightButton.addEventListener(MouseEvent.ROLL_OUT, function(_) { hoverRight = false; draw(); });
		bar.addEventListener(MouseEvent.CLICK, seek);
		flash.Lib.current.stage.addEventListener(Event.RESIZE, function(_) draw());
		addEventListener(Event.ENTER_FRAME, tick);

		report("soundFile " + soundFile);
		if (soundFile != "") {
			sound = new Sound();
			sound.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent) fail("io " + e.text));
			sound.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent) fail("security " + e.text));
			sound.addEventListener(Event.COMPLETE, function(_) loaded());
			sound.load(new URLRequest(soundFile), new SoundLoaderContext(500, false));
			if (autostart)
				start(0);
		}
		draw();
	}

	// The value of `key`, sent as "key" or "amp;key"; null when absent.
	function param(key:String):String {
		var v = Reflect.field(params, key);
		if (v == null)
			v = Reflect.field(params, "amp;" + key);
		return v;
	}

	// A colour given as "0xRRGGBB", "#RRGGBB" or "RRGGBB"; `fallback` otherwise.
	function colour(key:String, fallback:Int):Int {
		var v = param(key);
		if (v == null)
			return fallback;
		v = StringTools.trim(v);
		if (StringTools.startsWith(v, "#"))
			v = v.substr(1);
		if (!StringTools.startsWith(v.toLowerCase(), "0x"))
			v = "0x" + v;
		var n = Std.parseInt(v);
		return n == null ? fallback : n & 0xffffff;
	}

	function readParameters() {
		var s = param("soundFile");
		soundFile = s == null ? "" : s;
		loop = param("loop") != "no";
		autostart = param("autostart") != "no";
		var c = colours;
		c.bg = colour("bg", c.bg);
		c.leftbg = colour("leftbg", c.leftbg);
		c.lefticon = colour("lefticon", c.lefticon);
		c.rightbg = colour("rightbg", c.rightbg);
		c.rightbghover = colour("rightbghover", c.rightbghover);
		c.righticon = colour("righticon", c.righticon);
		c.righticonhover = colour("righticonhover", c.righticonhover);
		c.text = colour("text", c.text);
		c.slider = colour("slider", c.slider);
		c.track = colour("track", c.track);
		c.border = colour("border", c.border);
		c.loader = colour("loader", c.loader);
	}

	function report(what:String) {
		flash.Lib.trace("audioplayer: " + what);
	}

	function fail(what:String) {
		report("error " + what);
		stopOutput();
		playing = false;
		draw();
	}

	// The sound's length in ms once it is whole; an estimate while it streams.
	function length():Float {
		if (sound == null)
			return 0;
		var got = bytesLoaded(), total = bytesTotal();
		if (total > 0 && got > 0 && got < total)
			return sound.length * total / got;
		return sound.length;
	}

	function bytesLoaded():Float {
		return sound == null ? 0 : (sound.bytesLoaded : Float);
	}

	function bytesTotal():Float {
		return sound == null ? 0 : (sound.bytesTotal : Float);
	}

	function position():Float {
		if (!playing)
			return pausedAt;
		if (ring != null)
			return ringAt / 44.1;
		if (channel == null)
			return 0;
		var l = sound.length;
		return l > 0 ? channel.position % l : channel.position;
	}

	// Plays from `ms`. While the sound streams in it plays straight from the
	// stream; once whole, a looping player switches to the gapless ring.
	function start(ms:Float) {
		stopOutput();
		playing = true;
		if (loop && ringReady()) {
			ringAt = Math.ffloor(ms * 44.1);
			ring = new Sound();
			ring.addEventListener(SampleDataEvent.SAMPLE_DATA, feed);
			channel = ring.play(0, 0, volume());
		} else {
			channel = sound.play(loop ? Math.max(ms, kLoopStartMs) : ms, loop ? 0x7fffffff : 0, volume());
			if (channel != null && !loop)
				channel.addEventListener(Event.SOUND_COMPLETE, function(_) {
					playing = false;
					pausedAt = 0;
					report("paused");
					draw();
				});
		}
		if (channel == null)
			fail("no sound channel");
	}

	function stopOutput() {
		if (channel != null)
			channel.stop();
		channel = null;
		if (ring != null)
			ring.removeEventListener(SampleDataEvent.SAMPLE_DATA, feed);
		ring = null;
	}

	// True when samples can be read back from the whole sound.
	var ringChecked = false;
	var ringWorks = false;

	function ringReady():Bool {
		if (sound == null || bytesTotal() <= 0 || bytesLoaded() < bytesTotal())
			return false;
		if (!ringChecked) {
			ringChecked = true;
			try {
				var probe = new ByteArray();
				ringWorks = sound.extract(probe, 64, 0) > 0;
			} catch (e:Dynamic) {
				ringWorks = false;
			}
		}
		return ringWorks;
	}

	function loaded() {
		loadedFraction = 1;
		// Hand over from the stream to the ring at the same place.
		if (playing && loop && ring == null && ringReady())
			start(position());
		draw();
	}

	// Fills the output from the sound, going round to its start at its end.
	function feed(e:SampleDataEvent) {
		var total = Math.ffloor(sound.length * 44.1);
		var out = e.data;
		var left = kBlock;
		while (left > 0 && total > 0) {
			var got = sound.extract(out, left, ringAt);
			if (got <= 0) {
				ringAt = 0;
				if (sound.extract(out, 1, 0) <= 0)
					break;
				got = 1;
			}
			ringAt += got;
			left -= Std.int(got);
			if (ringAt >= total)
				ringAt = 0;
		}
		while (left-- > 0) {
			out.writeFloat(0);
			out.writeFloat(0);
		}
	}

	function volume():SoundTransform {
		return new SoundTransform(muted ? 0 : 1);
	}

	function togglePlay() {
		if (sound == null)
			return;
		if (playing) {
			pausedAt = position();
			stopOutput();
			playing = false;
			report("paused");
		} else {
			start(pausedAt);
		}
		draw();
	}

	function toggleMute() {
		muted = !muted;
		if (channel != null)
			channel.soundTransform = volume();
		draw();
	}

	function seek(e:MouseEvent) {
		var l = length();
		if (l <= 0 || sound == null)
			return;
		var fraction = (e.localX - trackLeft()) / trackWidth();
		var ms = Math.max(0, Math.min(1, fraction)) * l;
		if (playing)
			start(ms);
		else
			pausedAt = ms;
		draw();
	}

	function tick(_) {
		if (bytesTotal() > 0)
			loadedFraction = bytesLoaded() / bytesTotal();
		if (playing) {
			var now = flash.Lib.getTimer();
			if (lastReport < 0 || now - lastReport >= kReportEveryMs) {
				lastReport = now;
				report("playing " + Std.int(position()));
			}
		}
		draw();
	}

	function h():Float {
		return Math.max(8, flash.Lib.current.stage.stageHeight);
	}

	function w():Float {
		return Math.max(3 * h(), flash.Lib.current.stage.stageWidth);
	}

	function trackLeft():Float {
		return h() + 6;
	}

	function trackWidth():Float {
		return w() - 2 * h() - 12 - timeWidth();
	}

	function timeWidth():Float {
		return 4.5 * h() * 0.45 + 8;
	}

	static function clock(ms:Float):String {
		var s = Std.int(ms / 1000);
		var sec = s % 60;
		return Std.int(s / 60) + ":" + (sec < 10 ? "0" : "") + sec;
	}

	function draw() {
		var c = colours;
		var H = h(), W = w();
		graphics.clear();
		graphics.lineStyle(1, c.border);
		graphics.beginFill(c.bg);
		graphics.drawRect(0, 0, W - 1, H - 1);
		graphics.endFill();

		// Play (a triangle) or pause (two bars).
		var g = leftButton.graphics;
		g.clear();
		g.lineStyle(1, c.border);
		g.beginFill(c.leftbg);
		g.drawRect(0, 0, H - 1, H - 1);
		g.endFill();
		g.lineStyle();
		g.beginFill(c.lefticon);
		var u = H / 8;
		if (playing) {
			g.drawRect(2.6 * u, 2 * u, 1 * u, 4 * u);
			g.drawRect(4.4 * u, 2 * u, 1 * u, 4 * u);
		} else {
			g.moveTo(2.8 * u, 2 * u);
			g.lineTo(5.8 * u, 4 * u);
			g.lineTo(2.8 * u, 6 * u);
		}
		g.endFill();

		// The track: its frame, what has arrived, and where the sound is.
		var tl = trackLeft(), tw = Math.max(1, trackWidth());
		var ty = H / 2 - 3;
		g = bar.graphics;
		g.clear();
		g.beginFill(c.bg, 0);
		g.drawRect(tl - 3, 0, tw + 6, H); // the whole height takes clicks
		g.endFill();
		g.lineStyle(1, c.border);
		g.beginFill(c.track);
		g.drawRect(tl, ty, tw, 6);
		g.endFill();
		g.lineStyle();
		g.beginFill(c.loader);
		g.drawRect(tl + 1, ty + 1, Math.max(0, (tw - 1) * loadedFraction), 5);
		g.endFill();
		var l = length();
		var at = l > 0 ? Math.min(1, position() / l) : 0;
		g.beginFill(c.slider);
		g.drawRect(tl + (tw - 4) * at, ty - 2, 4, 10);
		g.endFill();

		time.x = tl + tw + 4;
		time.y = Math.max(0, (H - 16) / 2);
		time.width = timeWidth();
		time.height = 16;
		time.textColor = c.text;
		time.text = clock(position()) + (l > 0 ? " / " + clock(l) : "");

		// Mute: a speaker, crossed out when muted.
		g = rightButton.graphics;
		rightButton.x = W - H;
		g.clear();
		g.lineStyle(1, c.border);
		g.beginFill(hoverRight ? c.rightbghover : c.rightbg);
		g.drawRect(0, 0, H - 1, H - 1);
		g.endFill();
		var icon = hoverRight ? c.righticonhover : c.righticon;
		g.lineStyle();
		g.beginFill(icon);
		g.moveTo(2 * u, 3.2 * u);
		g.lineTo(3.2 * u, 3.2 * u);
		g.lineTo(4.6 * u, 2 * u);
		g.lineTo(4.6 * u, 6 * u);
		g.lineTo(3.2 * u, 4.8 * u);
		g.lineTo(2 * u, 4.8 * u);
		g.endFill();
		g.lineStyle(1, icon);
		if (muted) {
			g.moveTo(5.2 * u, 3 * u);
			g.lineTo(6.6 * u, 5 * u);
			g.moveTo(6.6 * u, 3 * u);
			g.lineTo(5.2 * u, 5 * u);
		} else {
			g.moveTo(5.4 * u, 3.2 * u);
			g.lineTo(5.4 * u, 4.8 * u);
			g.moveTo(6.4 * u, 2.6 * u);
			g.lineTo(6.4 * u, 5.4 * u);
		}
	}
}
